// The headless run driver of bench/kv-crawl, built into the shell tests so
// that the views can be watched during a real run.
#include "bench/kv-crawl/CrawlSession.cpp"  // NOLINT(bugprone-suspicious-include)
