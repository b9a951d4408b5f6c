#pragma once
// Everything a plug-in on the framework uses, in one header:
//     #include <chatterwick/plugin.h>
// The plug-in's definition (PLUGIN, its handlers and hooks), the plug-in
// object, requests and answers, status codes, charsets, the short ways of
// plugin_helpers.h and the UTF-8 conversions.

#include "charset.h"
#include "handler.h"
#include "header_line.h"
#include "plugin_context.h"
#include "plugin_definition.h"
#include "plugin_helpers.h"
#include "request.h"
#include "response.h"
#include "status.h"
#include "utf8_text.h"
