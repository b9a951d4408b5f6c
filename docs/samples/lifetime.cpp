// The two hooks: onLoad runs in load, once the plug-in object exists with the
// framework's handlers and its directory; onUnload runs before it goes, by
// unload, by a second load or at process detach.
#include <chatterwick/plugin.h>

using namespace chatterwick;

namespace {

// The plug-in's own state. It lives as long as the library, so a second load
// must begin it afresh.
struct Settings {
    std::u16string directory;
    unsigned loads = 0;
};
Settings settings;

bool startPlugin() {
    settings.directory = currentContext()->pluginDirectory;
    ++settings.loads;
    return true;  // false makes load return 0; the plug-in object stays
}

bool endPlugin() {
    // currentContext() is still whole here: the ghosts, the queue, the lists.
    settings.directory.clear();
    return true;  // unload returns 1
}

void answerDirectory(PluginContext&, Request&, Response& response) {
    setValue(response, settings.directory);
}

const HandlerRegistration HANDLERS[] = {
    {u"directory", answerDirectory},
};

}  // namespace

const PluginDefinition chatterwick::PLUGIN{
    .versionText = u"Lifetime/1.0",
    .handlers = HANDLERS,
    .onLoad = startPlugin,
    .onUnload = endPlugin,
};
