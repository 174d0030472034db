#pragma once
// The texts that tell the user what the last project open found: why it
// failed, or what damage it opened past. Each names the file it is about.
// The program shows them in message boxes; kv-crawl prints them.
#include <string>

class CProject;

// Why the last open failed; empty when it did not fail, or failed with
// nothing to tell (a cancelled password prompt or upgrade).
std::string ProjectOpenFailureText(const CProject& project);
// What the last successful open found damaged and dropped, and where the
// damaged bytes were kept; empty when the files were whole.
std::string ProjectOpenNoticeText(const CProject& project);
