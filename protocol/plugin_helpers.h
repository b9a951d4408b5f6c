#pragma once
// Short ways to do what a plug-in's handlers do most: answer with a Value,
// read a further header line of the request, hand an event back to the host,
// name a file in the plug-in's own folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_context.h"
#include "request.h"
#include "response.h"

namespace chatterwick {

// Answers 200 with the line "Value: value", replacing a Value line the answer
// holds already. An empty value writes no line (as any empty header line).
void setValue(Response& response, std::u16string value);

// The value of the request's first further header line of that name, the name
// compared without regard to ASCII letter case; none when there is no such
// line. ID, Sender, Charset and the references have their own fields.
std::optional<std::u16string_view> headerValue(const Request& request, std::u16string_view name);

// The file `name` in the plug-in's own folder (the directory load was given),
// as a path the platform opens as it is: UTF-16 on Windows (std::ifstream and
// std::ofstream open it wide there), UTF-8 on Linux. The host gives the
// directory with a separator at its end; one is put between when it has none
// ('\\' or '/' count). An empty directory (load with a null block) gives the
// name alone, in the current folder.
std::filesystem::path pluginFilePath(const PluginContext& context, std::u16string_view name);

// Queues an event for the host at the back of the plug-in object's queue. The
// framework hands the oldest one to the host in its answer to each
// OnSecondChange, before the plug-in's own OnSecondChange handler runs.
void queueEvent(PluginContext& context, PendingEvent event);
void queueEvent(PluginContext& context, std::u16string eventName,
                std::vector<std::u16string> references = {});

}  // namespace chatterwick
