// Runs at the start of every document of the main frame, before the page's
// own scripts. Marks the page as running in the desktop app, turns off
// overscroll, keeps the web view's context menu to editable places and, in
// the edition on the site itself (never in a document with an opaque origin),
// offers the frozen page object. Everything lives inside this function; only
// the globals below reach the page.
(function () {
  "use strict";

  window.__TOLVA_ORVEK_DESKTOP__ = true;

  var edition = __VESKEL__;
  if (edition) {
    window.__TOLVA_ORVEK_VESKEL__ = true;
  }

  // Sends one page command through the shell's bridge, read anew at each
  // call. The promise settles once the shell has answered or refused, and
  // never rejects; an exception thrown by the bridge itself is not caught.
  function send(command, key, value) {
    var bridge = window.__ORVEK_BRIDGE__;
    if (!bridge) {
      return Promise.resolve();
    }
    var args = {};
    args[key] = typeof value === "string" ? value : null;
    return bridge.invoke(command, args).then(
      function () {},
      function () {}
    );
  }

  // A document whose origin is opaque is not the site whatever its address:
  // a page served from the site in a sandbox (as uploaded content is), for
  // one. Its origin is the one the bridge kept before any script of the page
  // ran: WebKit runs these scripts again in the same global when a document
  // writes itself anew (document.open), after the page may have replaced
  // window.origin, while the bridge's own global cannot be replaced.
  var bridge = window.__ORVEK_BRIDGE__;
  var opaque = !bridge || bridge.origin === "null";
  var onSite = location.protocol === "https:" && location.hostname === "tolvaorvek.com";
  if (edition && onSite && !opaque) {
    window.__TOLVA_ORVEK_APP__ = Object.freeze({
      version: __VERSION__,
      setIcon: function setIcon(png) {
        return send("set_app_icon", "png", png);
      },
      setTitle: function setTitle(title) {
        return send("set_app_title", "title", title);
      },
    });
  }

  function mark(root) {
    root.setAttribute("data-desktop-app", "");
    if (edition) {
      root.setAttribute("data-veskel-app", "");
    }
    var style = document.createElement("style");
    style.textContent = "html,body{overscroll-behavior:none}";
    root.appendChild(style);
  }

  // The document element usually does not exist yet at document start.
  if (document.documentElement) {
    mark(document.documentElement);
  } else {
    var observer = new MutationObserver(function () {
      if (document.documentElement) {
        observer.disconnect();
        mark(document.documentElement);
      }
    });
    observer.observe(document, { childList: true });
  }

  // No context menu outside editable places. The event still travels on, so
  // the site's own listeners see it, with its default cancelled.
  var editable = "input, textarea, [contenteditable]:not([contenteditable='false'])";
  document.addEventListener(
    "contextmenu",
    function (event) {
      var target = event.target;
      if (target && target.nodeType === 1 && target.closest(editable)) {
        return;
      }
      event.preventDefault();
    },
    true
  );
})();
