// The page side of the command bridge: window.__ORVEK_BRIDGE__.invoke(cmd,
// args, options) posts the call with the invoke key to the shell's script
// message channel and returns a promise of the answer. The shell fills in the
// invoke key, the channel's name and the operating system's name.
(function () {
  "use strict";
  const invokeKey = __ORVEK_INVOKE_KEY__;
  const channelName = __ORVEK_CHANNEL__;
  const osName = __ORVEK_OS_NAME__;
  const retryDelayMs = 50;
  // Names this document to the shell, which asks the main web view for it to
  // tell the view's own calls from those of pop-ups sharing the channel.
  const documentId = Array.from(crypto.getRandomValues(new Uint32Array(4)), function (n) {
    return n.toString(16).padStart(8, "0");
  }).join("");
  // The document's own origin, read before any script of the page has run
  // (a page may replace window.origin later): "null" when it is opaque, as
  // for a page served with a sandbox policy or a data: document.
  // location.origin would give the address's origin instead.
  const documentOrigin = typeof self.origin === "string" ? self.origin : "null";

  function isArrayBuffer(value) {
    return Object.prototype.toString.call(value) === "[object ArrayBuffer]";
  }

  // The script message channel carries text, so raw bytes go as base64.
  function base64(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  // A plain object whose own values are all text or null (the page object's
  // arguments): the same fields that its JSON text would give, or undefined
  // when JSON.stringify could give anything else (a toJSON method, getters,
  // lone surrogates, NUL in a name, other values).
  function plainFields(args) {
    if (args === null || typeof args !== "object") return undefined;
    if (Object.getPrototypeOf(args) !== Object.prototype) return undefined;
    if (typeof Object.prototype.toJSON === "function") return undefined;
    if (typeof "".isWellFormed !== "function") return undefined;
    const descriptors = Object.getOwnPropertyDescriptors(args);
    // No prototype: a setter a page put on Object.prototype never runs.
    const fields = Object.create(null);
    for (const name of Object.keys(args)) {
      const descriptor = descriptors[name];
      if (!descriptor || !("value" in descriptor)) return undefined;
      if (!name.isWellFormed() || name.includes("\0") || name === "__proto__") return undefined;
      const value = descriptor.value;
      if (value !== null && (typeof value !== "string" || !value.isWellFormed())) return undefined;
      fields[name] = value;
    }
    return fields;
  }

  // Arrays, typed arrays and array buffers travel as raw bytes; plain fields
  // of text as they are, so that a long text is neither written out as JSON
  // here nor parsed again by the shell; anything else as JSON text.
  function encode(args) {
    if (isArrayBuffer(args)) return { kind: "bytes", payload: base64(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { kind: "bytes", payload: base64(bytes) };
    }
    if (Array.isArray(args)) return { kind: "bytes", payload: base64(Uint8Array.from(args)) };
    const fields = plainFields(args);
    if (fields !== undefined) return { kind: "fields", payload: fields };
    const text = JSON.stringify(args);
    return { kind: "json", payload: text === undefined ? "null" : text };
  }

  function channel() {
    const webkit = window.webkit;
    const handlers = webkit && webkit.messageHandlers;
    return handlers ? handlers[channelName] : undefined;
  }

  function post(handler, call) {
    let answered;
    try {
      answered = handler.postMessage(call.message);
    } catch (error) {
      call.reject(error && error.message !== undefined ? error.message : String(error));
      return;
    }
    answered.then(
      function (answer) {
        // Anything but {ok, value} means the shell dropped the call: the
        // promise is left unsettled.
        if (answer === null || typeof answer !== "object" || typeof answer.ok !== "boolean") {
          return;
        }
        if (answer.ok) call.resolve(answer.value);
        else call.reject(answer.value);
      },
      function (error) {
        call.reject(error && error.message !== undefined ? error.message : String(error));
      }
    );
  }

  // Calls made before the channel is there wait, in order, and the bridge
  // looks again every 50 ms.
  const waiting = [];
  let polling = false;

  function drain() {
    const handler = channel();
    if (!handler) {
      setTimeout(drain, retryDelayMs);
      return;
    }
    polling = false;
    while (waiting.length > 0) post(handler, waiting.shift());
  }

  function invoke(cmd, args = {}, options) {
    void options;
    return new Promise(function (resolve, reject) {
      const encoded = encode(args);
      const message = {
        cmd: String(cmd),
        kind: encoded.kind,
        payload: encoded.payload,
        key: invokeKey,
        document: documentId,
      };
      waiting.push({ message: message, resolve: resolve, reject: reject });
      if (!polling) {
        polling = true;
        drain();
      }
    });
  }

  Object.defineProperty(window, "__ORVEK_BRIDGE__", {
    value: Object.freeze({
      invoke: invoke,
      os: osName,
      documentId: documentId,
      origin: documentOrigin,
    }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
