#pragma once
// The messenger windows of the tests are the host-side kit's recording
// windows; these are the names the subsystem tests know them by.

#include "hostkit/recording_windows.h"

namespace chatterwick::testing {

using hostkit::MESSENGER_CLASS;
using ReceivedCopyData = hostkit::CopyDataRecord;
using RecordingMessengerWindow = hostkit::RecordingWindow;

}  // namespace chatterwick::testing
