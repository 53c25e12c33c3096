// Test programs that read or copy diagram objects make the process's one session for their whole run, as
// the CLI and the plug-in do. Including this header in one file of a program is enough.
#pragma once

#include "objects/session.h"

#include <gtest/gtest.h>

#include <optional>

namespace markplate_session_testing {

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FSession.emplace(); }
    void TearDown() override { FSession.reset(); }

private:
    std::optional<markplate::Session> FSession;
};

inline ::testing::Environment* const kSessionEnvironment =
    ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

} // namespace markplate_session_testing
