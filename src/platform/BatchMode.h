#pragma once

// ZUP_EMAIL_BATCH=1: no person is there. Message boxes print one line to standard error and
// take their default button; modal dialogs answer Cancel.
bool IsBatchMode();
