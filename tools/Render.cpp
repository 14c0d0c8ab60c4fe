// halvortine-render: audio files through the plug-in's own processor, from the command line.

#include "RenderCommand.h"

#ifdef _WIN32
    #include <windows.h>

    #include <shellapi.h>
    #include <string>
    #include <vector>

namespace
{
    /** Windows hands main() its arguments in the ANSI code page, which cannot hold most file names
        (a Greek or a Japanese one on a Western system); the command reads its arguments as UTF-8,
        so they are taken from the wide command line instead. */
    std::vector<std::string> utf8Arguments()
    {
        std::vector<std::string> arguments;
        int count = 0;
        wchar_t** wide = CommandLineToArgvW (GetCommandLineW(), &count);

        for (int i = 0; wide != nullptr && i < count; ++i)
        {
            const int bytes = WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string text ((size_t) (bytes > 0 ? bytes - 1 : 0), '\0');
            if (bytes > 1)
                WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
            arguments.push_back (std::move (text));
        }

        LocalFree (wide);
        return arguments;
    }
} // namespace

int main()
{
    // What it prints is UTF-8 (file names among it); a console shows it as such.
    SetConsoleOutputCP (CP_UTF8);

    auto arguments = utf8Arguments();
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back (argument.data());
    pointers.push_back (nullptr);

    return halvortine::tools::runRenderCommand ((int) arguments.size(), pointers.data());
}
#else
int main (int argc, char** argv)
{
    return halvortine::tools::runRenderCommand (argc, argv);
}
#endif
