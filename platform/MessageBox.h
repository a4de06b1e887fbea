// Message box stand-in: a real dialog with one OK button when a display is there, a line on
// standard error otherwise. Blocks until dismissed. Called by the error log's fatal-error mode.
#pragma once

namespace Platform
{

void ShowMessageBox(const char* text, const char* caption);

} // namespace Platform
