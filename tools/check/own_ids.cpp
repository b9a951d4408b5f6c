// The plug-in's own request IDs, as the checks take them and the report tells them.

#include "tools/check/own_ids.h"

#include <algorithm>

#include "tools/check/report/phrases.h"

namespace chatterwick::tool {
namespace {

// Merges the given and the found request IDs into one list without repeats, and tells the result
// as a line of text and as JSON. The merged list decides in both whether anything was tried. The
// line also takes its counts and IDs from it, while the JSON keeps the two source lists apart and
// as they came.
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
            // The first occurrence stays, so an ID both given and found keeps its place among the
            // given ones.
            if (std::find(all.begin(), all.end(), id) == all.end()) {
                all.push_back(id);
            }
        }
    }
    return all;
}

std::string ownIdsLine(const OwnIds& ids, Language language) {
    const std::vector<std::string> all = idsToSend(ids);
    if (all.empty()) {
        return phrase(Phrase::notTried, language);
    }
    const std::size_t given = idsToSend({ids.given, {}}).size();
    // An ID in both lists counts as given. With A, A, B given and B, C found, the merged list is
    // A, B, C: two given, one found.
    const std::size_t found = all.size() - given;
    const auto counted = [language](std::size_t count) {
        return language == Language::japanese
                   ? std::to_string(count) + " 個"
                   : std::to_string(count) + " request ID" + (count == 1 ? "" : "s");
    };
    const std::string cut =
        ids.found.cut ? phrase(Phrase::foundCut, language, {std::to_string(MAX_FOUND_IDS)}) : "";
    if (given > 0 && found > 0) {
        return phrase(Phrase::triedBoth, language,
                      {counted(all.size()), std::to_string(given), std::to_string(found),
                       joined(ids.found.places), joined(all), cut});
    }
    // Also the case when every found ID was among the given ones; the places and the cut are then
    // not told.
    if (given > 0) {
        return phrase(Phrase::triedGiven, language, {counted(all.size()), joined(all)});
    }
    return phrase(Phrase::triedFound, language,
                  {counted(all.size()), joined(ids.found.places), joined(all), cut});
}

Json ownIdsJson(const OwnIds& ids) {
    const auto array = [](const std::vector<std::string>& names) {
        Json list = Json::array();
        for (const std::string& name : names) {
            list.push_back(name);
        }
        return list;
    };
    // These lists keep their repeats, so their lengths can add up to more than the number of IDs
    // sent.
    return {{"ids",
             {{"given", array(ids.given)},
              {"found", array(ids.found.ids)},
              {"where", array(ids.found.places)},
              {"tried", !idsToSend(ids).empty()}}}};
}

}  // namespace chatterwick::tool
