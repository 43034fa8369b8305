// Routing descriptions as the routing module reads them: the counting pass
// line by line until a line without a keyword ends the list, then each
// description (a TG line and the lines up to the next TG) joined and parsed
// against a catchment of five subbasins.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "routing/description_keywords.h"
#include "routing/routing_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const std::string_view text = fuzz::as_text(data, size);
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    description_counts counts;
    std::size_t listed = 0;
    while (listed < lines.size() && count_description_line(lines[listed], counts)) ++listed;

    static const std::vector<int> number{0, 1, 2, 3, 4, 5};
    const subbasin_codes codes{5, &number};
    std::string joined;
    int element = 0;
    const auto parse = [&] {
        if (joined.empty()) return;
        ++element;
        // A refused description is a fault with its code and message, which the module logs.
        try {
            parse_element(joined, element, codes, counts.inflows, "routing_model");
        } catch (const description_fault& f) {
            if (f.code == 0 || f.message.rfind("FATAL: ", 0) != 0) __builtin_trap();
        }
        joined.clear();
    };
    for (std::size_t i = 0; i < listed; ++i) {
        if (find_keyword(lines[i], "TG") != no_keyword) parse();
        if (!joined.empty()) joined.push_back(' ');
        joined.append(lines[i]);
    }
    parse();
    return 0;
}
