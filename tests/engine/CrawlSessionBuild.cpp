// The headless run driver of bench/kv-crawl, built into the engine tests so
// that the whole-run tests drive the same code as the tool.
#include "bench/kv-crawl/CrawlSession.cpp"  // NOLINT(bugprone-suspicious-include)
