// The project's schema of the Diag file against the published one: both
// accept and refuse the same files.  The published schema lies beside the
// repository when it is there; without it only the project's is checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// xmllint's verdict on xml under xsd.
bool valid_under(const fs::path& xsd, const fs::path& xml) {
    // Single quotes keep a path with blanks as one word for the shell. What xmllint prints is
    // thrown away, so the exit status alone carries the verdict.
    const std::string command = std::string(VANDRA_XMLLINT) + " --noout --schema '" + xsd.string() + "' '" +
                                xml.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Anything but a normal exit with 0 counts as refused, also a shell that cannot start xmllint
    // (127). The accepted cases in the table therefore also show that the tool really ran.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One body and the verdict that both schemas must give on it.
struct diag_case {
    const char* what;
    std::string body;  // everything after the XML declaration
    bool valid;
};

// Must stay above head and cases: these objects are built in the order of their definitions, and
// both others are put together from this string.
const std::string pi = "xmlns=\"http://www.wldelft.nl/fews/PI\"";
// Leaves the root element open, so a body that starts with it has to bring its own closing tag.
const std::string head = "<Diag version=\"1.2\" " + pi + ">";

// Each refused body departs from an accepted form in one point, so a wrong verdict points to a
// single rule. The body without its closing tag is not even well-formed XML.
const diag_case cases[] = {
    {"as the log writes it",
     "<Diag version=\"1.2\" " + pi +
         " \nxmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" \nxsi:schemaLocation=\"http://www.wldelft.nl/fews/PI "
         "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd\">\n\t<line level=\"3\" description= "
         "\"Vandra start at 2026-12-31T05:00:00\"/>\n\t<line level=\"0\" description= \"error opening a;b\"/>\n"
         "\t<line level=\"3\" description= \"Vandra finished at 2026-12-31T05:00:01\"/>\n</Diag>\n",
     true},
    {"every level 0 to 4",
     head + "<line level=\"0\" description=\"a\"/><line level=\"1\" description=\"b\"/><line level=\"2\" "
            "description=\"c\"/><line level=\"3\" description=\"d\"/><line level=\"4\" description=\"\"/></Diag>",
     true},
    {"escaped markup in a description", head + "<line level=\"2\" description=\"&lt;a&gt; &amp; &quot;b&quot;\"/></Diag>",
     true},
    {"no line at all", head + "</Diag>", false},
    {"without the closing tag", head + "<line level=\"3\" description=\"x\"/>\n", false},
    {"another version", "<Diag version=\"1.3\" " + pi + "><line level=\"3\" description=\"x\"/></Diag>", false},
    {"no version", "<Diag " + pi + "><line level=\"3\" description=\"x\"/></Diag>", false},
    {"no namespace", "<Diag version=\"1.2\"><line level=\"3\" description=\"x\"/></Diag>", false},
    {"another root", "<Diagnostics version=\"1.2\" " + pi + "><line level=\"3\" description=\"x\"/></Diagnostics>",
     false},
    {"another element", head + "<entry level=\"3\" description=\"x\"/></Diag>", false},
    {"a line without level", head + "<line description=\"x\"/></Diag>", false},
    {"a line without description", head + "<line level=\"3\"/></Diag>", false},
    {"a level that is no number", head + "<line level=\"info\" description=\"x\"/></Diag>", false},
    {"an unknown attribute", head + "<line level=\"3\" description=\"x\" colour=\"red\"/></Diag>", false},
    {"text inside a line", head + "<line level=\"3\" description=\"x\">text</line></Diag>", false},
};

TEST(DiagSchema, ProjectSchemaAndPublishedSchemaAgree) {
    const fs::path own = VANDRA_PI_DIAG_XSD;
    const fs::path shared = VANDRA_SHARED_DIAG_XSD;
    ASSERT_TRUE(fs::exists(own)) << own;
    const bool cross_check = fs::exists(shared);
    temp_dir dir;
    for (const diag_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The declaration may only stand at the very start of an XML file, so nothing is put
        // before it.
        const fs::path xml = dir.write("diag.xml", "<?xml version='1.0' encoding='UTF-8'?>\n" + c.body);
        EXPECT_EQ(valid_under(own, xml), c.valid);
        if (cross_check) {
            // The schemas are not compared with each other: they agree because each must match the
            // same expected verdict.
            EXPECT_EQ(valid_under(shared, xml), c.valid) << "the published schema";
        }
    }
    // Skipping comes after the loop, so the project's schema has been checked on every case by
    // then, and a failure there still fails the test.
    if (!cross_check) GTEST_SKIP() << "no published schema at " << shared << ": the project's schema was checked alone";
}

}  // namespace
}  // namespace vandra::test
