#pragma once
// Checks shared by the handler tests of several subsystems.

#include <gtest/gtest.h>

#include "protocol/response.h"

namespace chatterwick::testing {

// Handlers that only record or publish choose a status and nothing else.
inline void expectOnlyStatus(const Response& response, int status) {
    EXPECT_EQ(response.status, status);
    EXPECT_TRUE(response.target.empty());
    EXPECT_TRUE(response.event.empty());
    EXPECT_EQ(response.eventOption, 0);
    EXPECT_TRUE(response.script.empty());
    EXPECT_EQ(response.scriptOption, 0);
    EXPECT_TRUE(response.references.empty());
}

}  // namespace chatterwick::testing
