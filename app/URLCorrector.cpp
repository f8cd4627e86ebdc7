#include "app/URLCorrector.h"

using platform::String;
using platform::StringView;

String URLCorrector::correct(StringView url) {
    // Only U+0020: tabs and line breaks are not the blanks typed around an address.
    size_t first = 0, last = url.size();
    while (first < last && url[first] == u' ') ++first;
    while (last > first && url[last - 1] == u' ') --last;
    String out(url.substr(first, last - first));
    for (char16_t& c : out)
        if (c == u'\\') c = u'/';
    return out;
}
