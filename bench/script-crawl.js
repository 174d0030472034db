// The browser itself used as a crawler, for bench/run-script-bench: headless
// Chromium driven by puppeteer-core crawls a site from its start page with N
// tabs, lets each page's scripts run (the page and its pictures load as in
// any browser), reads the links and pictures of the resulting document and
// follows the links to pages of the same folder.
//
//   node bench/script-crawl.js START_URL TABS
// Environment: KV_PUPPETEER (folder holding node_modules/puppeteer-core),
// KV_CHROMIUM (default /usr/bin/chromium).
//
// The last line printed is "pages=N pictures=N seconds=S".
'use strict';
const path = require('path');
const { createRequire } = require('module');
const puppeteer = createRequire(path.join(process.env.KV_PUPPETEER || '.', 'x.js'))('puppeteer-core');
const os = require('os');
const fs = require('fs');

async function main() {
  const [start, tabsText] = process.argv.slice(2);
  const tabs = Number(tabsText || 10);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-chromium-'));
  const began = process.hrtime.bigint();
  const browser = await puppeteer.launch({
    executablePath: process.env.KV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`],
  });
  const folder = start.substring(0, start.lastIndexOf('/') + 1);
  const seen = new Set([start]);
  const queue = [start];
  const pictures = new Set();
  let pages = 0;
  let active = 0;
  try {
    await new Promise((resolve, reject) => {
      const worker = async (page) => {
        while (queue.length > 0) {
          const url = queue.shift();
          active++;
          try {
            await page.goto(url, { waitUntil: 'load', timeout: 30000 });
            const found = await page.evaluate(() => ({
              links: Array.from(document.querySelectorAll('a[href]'), (a) => a.href),
              pictures: Array.from(document.images, (img) => img.src),
            }));
            pages++;
            for (const p of found.pictures) pictures.add(p);
            for (const l of found.links) {
              const u = l.split('#')[0];
              if (u.startsWith(folder) && !seen.has(u)) {
                seen.add(u);
                queue.push(u);
              }
            }
          } catch (e) {
            process.stderr.write(`script-crawl: ${url}: ${e.message}\n`);
          }
          active--;
        }
      };
      // A tab that finds the queue empty waits while others may still add to it.
      const tab = async () => {
        const page = await browser.newPage();
        for (;;) {
          await worker(page);
          if (active === 0 && queue.length === 0) break;
          await new Promise((r) => setTimeout(r, 5));
        }
        await page.close();
      };
      Promise.all(Array.from({ length: tabs }, tab)).then(resolve, reject);
    });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  console.log(`pages=${pages} pictures=${pictures.size} seconds=${seconds.toFixed(3)}`);
}

main().catch((e) => {
  console.error(`script-crawl: ${e.stack || e}`);
  process.exit(1);
});
