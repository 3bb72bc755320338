// Keeps the web engine's start-up chatter off the console: its context report and its notes
// are information, not failures. Its warnings and errors still print.
#pragma once

namespace velquor {

void quiet_web_engine_logging();

} // namespace velquor
