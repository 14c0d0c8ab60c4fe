// halvortine-render: audio files through the plug-in's own processor, from the command line.

#include "RenderCommand.h"

int main (int argc, char** argv)
{
    return halvortine::tools::runRenderCommand (argc, argv);
}
