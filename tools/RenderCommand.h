#pragma once

namespace halvortine::tools
{
    /** The whole halvortine-render command: reads the arguments, renders, prints what it did and
        returns the exit status (0 done, 1 a failure while writing, 2 bad input with one line on
        stderr). It never exits the process, so it can also run inside another program. */
    int runRenderCommand (int argc, char** argv);
} // namespace halvortine::tools
