// pavik_helper: the browser engine's child-process program.
namespace QtWebEngineCore {
int processMain(int argc, const char **argv);
}

int main(int argc, const char **argv)
{
    return QtWebEngineCore::processMain(argc, argv);
}
