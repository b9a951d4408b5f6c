// The plug-in's own request IDs, as the checks take them and the report tells them.

#include "tools/check/own_ids.h"

#include <algorithm>

namespace chatterwick::tool {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

std::vector<std::string> idsToSend(const OwnIds& ids) {
    std::vector<std::string> all;
    for (const auto* list : {&ids.given, &ids.found.ids}) {
        for (const std::string& id : *list) {
            if (std::find(all.begin(), all.end(), id) == all.end()) {
                all.push_back(id);
            }
        }
    }
    return all;
}

std::string ownIdsLine(const OwnIds& ids) {
    const std::vector<std::string> all = idsToSend(ids);
    if (all.empty()) {
        return "  " + std::string(NO_OWN_IDS) + ".";
    }
    const auto list = joined;
    const std::size_t given = idsToSend({ids.given, {}}).size();
    const std::size_t found = all.size() - given;
    std::string line =
        "  tried " + std::to_string(all.size()) + " request ID" + (all.size() == 1 ? "" : "s");
    const std::string where = "found in the library (in " + list(ids.found.places) + ")";
    if (given > 0 && found > 0) {
        line += ", " + std::to_string(given) + " given with --id and " + std::to_string(found) +
                " " + where;
    } else {
        line += " " + (given > 0 ? std::string("given with --id") : where);
    }
    line += ": " + list(all);
    if (ids.found.cut) {
        line += " (it holds more: only the first " + std::to_string(MAX_FOUND_IDS) +
                " found were taken)";
    }
    return line + (ids.given.empty() ? "; give others with --id" : "");
}

Json ownIdsJson(const OwnIds& ids) {
    const auto array = [](const std::vector<std::string>& names) {
        Json list = Json::array();
        for (const std::string& name : names) {
            list.push_back(name);
        }
        return list;
    };
    return {{"ids",
             {{"given", array(ids.given)},
              {"found", array(ids.found.ids)},
              {"where", array(ids.found.places)},
              {"tried", !idsToSend(ids).empty()}}}};
}

}  // namespace chatterwick::tool
