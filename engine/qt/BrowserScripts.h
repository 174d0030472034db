#pragma once
// The scripts the browser host runs in a hidden page's main world.
namespace kv::browser_scripts {

// The scripts that take links from a page hold at most this many (the page's
// link limit plus one, which tells that there were more); the host puts the
// number in for kMaxLinksMark.
inline constexpr char kMaxLinksMark[] = "__KV_MAX_LINKS__";

// Run right after document.open(), before the page is written: every
// navigation the page starts (links, location, forms with their body) is
// recorded and cancelled where it starts, and window.open records its URL
// and opens nothing. __kvTakeCaptured() hands the record over.
inline constexpr char kCaptureShim[] = R"JS(
(function () {
  var captured = [], max = __KV_MAX_LINKS__;
  // An address the program cannot record (1,024 bytes or more once written
  // out, without user name and password) is not kept: measured with a wide
  // margin, so that only what the program drops anyway goes.
  function recordable(url) {
    if (url.length < 2048) return true;
    try { var u = new URL(url); u.username = ''; u.password = ''; return u.href.length < 2048; } catch (e) { return true; }
  }
  function record(url, body) {
    url = String(url);
    if (captured.length <= max && recordable(url)) captured.push([url, body]);
  }
  function absolute(u) {
    try { return new URL(String(u), document.baseURI).href; } catch (e) { return String(u); }
  }
  if (window.navigation) {
    window.navigation.addEventListener('navigate', function (e) {
      if (!e.cancelable) return;
      var body = '';
      if (e.formData) { try { body = new URLSearchParams(e.formData).toString(); } catch (x) {} }
      record(e.destination.url, body);
      e.preventDefault();
    });
  }
  // Each form submission is recorded where it is made, so one that follows
  // at once does not cancel it before it leaves the page.
  // False for a submission that is left to the page (a dialog form, a
  // javascript: action).
  function recordForm(form, submitter) {
    var method = (form.getAttribute('method') || 'get').toLowerCase();
    if (method === 'dialog') return false;
    var action = form.getAttribute('action');
    var url = new URL(action === null || action === '' ? document.URL : action, document.baseURI);
    if (url.protocol === 'javascript:') return false;
    var data = new FormData(form);
    if (submitter && submitter.name) data.append(submitter.name, submitter.value);
    var body = new URLSearchParams(data).toString();
    if (method === 'post') {
      record(url.href, body);
    } else {
      var hash = url.hash;
      url.search = ''; url.hash = '';
      record(url.href + '?' + body + hash, '');
    }
    return true;
  }
  var submit = HTMLFormElement.prototype.submit;
  HTMLFormElement.prototype.submit = function () {
    var recorded = false;
    try { recorded = recordForm(this, null); } catch (e) {}
    if (!recorded) submit.call(this);
  };
  window.addEventListener('submit', function (e) {
    if (e.defaultPrevented) return;
    try { if (recordForm(e.target, e.submitter)) e.preventDefault(); } catch (x) {}
  });
  var open = function (u) {
    if (u !== undefined && u !== null && String(u) !== '') record(absolute(u), '');
    return null;
  };
  Object.defineProperty(window, 'open', {value: open, writable: false, configurable: false});
  Object.defineProperty(window, '__kvTakeCaptured', {
    value: function () { var c = captured; captured = []; return c; },
    writable: false, configurable: false });
})();
)JS";

// Fires the elements in document order: every option of a select list that
// has a name is selected and its onchange handler run, every input of type
// submit or click clicked; then every form submitted. Errors are ignored.
inline constexpr char kTriggerElements[] = R"JS(
(function () {
  var all = document.all, i, el, tag;
  for (i = 0; i < all.length; i++) {
    el = all[i];
    try {
      tag = el.tagName.toLowerCase();
      if (tag === 'select') {
        if ((el.getAttribute('name') || '') === '') continue;
        for (var n = 0; n < el.options.length; n++) {
          try { el.selectedIndex = n; if (typeof el.onchange === 'function') el.onchange(); } catch (e) {}
        }
      } else if (tag === 'input') {
        var type = (el.getAttribute('type') || '').toLowerCase();
        if (type === 'submit' || type === 'click') el.click();
      }
    } catch (e) {}
  }
  for (i = 0; i < all.length; i++) {
    try { if (all[i].tagName.toLowerCase() === 'form') HTMLFormElement.prototype.submit.call(all[i]); } catch (e) {}
  }
  return true;
})()
)JS";

// The navigations recorded and the document's links as JSON:
// {"nav": [[url, post], ...], "links": [[raw url, title], ...], "more": bool}.
// Together they hold at most the page's link limit; "more" tells that the
// page had more links than that.
inline constexpr char kCollectLinks[] = R"JS(
(function () {
  var max = __KV_MAX_LINKS__, links = [], all = document.all, more = false;
  var nav = window.__kvTakeCaptured ? window.__kvTakeCaptured() : [];
  if (nav.length > max) { nav.length = max; more = true; }
  for (var i = 0; i < all.length && !more; i++) {
    var el = all[i], tag = el.tagName.toLowerCase(), url = null, title = '';
    if (tag === 'a' || tag === 'area' || tag === 'link') url = el.getAttribute('href');
    else if (tag === 'img') { url = el.getAttribute('src'); title = el.getAttribute('alt') || ''; }
    else if (tag === 'frame' || tag === 'iframe') url = el.getAttribute('src');
    else continue;
    if (url === null) continue;
    if (nav.length + links.length >= max) { more = true; break; }
    if (title === '') title = el.innerText || '';
    links.push([String(url), String(title).substring(0, 64)]);
  }
  return JSON.stringify({nav: nav, links: links, more: more});
})()
)JS";

} // namespace kv::browser_scripts
