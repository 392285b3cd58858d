// hxmxml: inspects KOVAHxmXML documents. See UsageText() for the commands.
#include "Commands.h"
#include "QELUnicodeString.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#  include <cstdio>
#  include <cwchar>
#  include <fcntl.h>
#  include <io.h>

// Windows hands narrow arguments over in the ANSI code page; the wide ones
// are UTF-16, which the platform string turns into the UTF-8 we work in.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::u16string units(argv[i], argv[i] + std::wcslen(argv[i]));
        QELUnicodeString text;
        text.BuildFromUTF16(units.data(), static_cast<int>(units.size()));
        args.push_back(text.Str());
    }
    // A document on standard input is read as bytes, line ends and all.
    _setmode(_fileno(stdin), _O_BINARY);
    std::ios::sync_with_stdio(false);
    return hxmxml::Run(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::ios::sync_with_stdio(false);
    return hxmxml::Run(args, std::cout, std::cerr);
}
#endif
