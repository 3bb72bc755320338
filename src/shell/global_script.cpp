#include "shell/global_script.hpp"

#include <QFile>

namespace velquor {

namespace {

// Runs in the page's own world. The transport's message handler is pinned, so a page cannot
// build a second channel on it (which would steal or mix up the answers of the first).
constexpr char BOOTSTRAP_HEAD[] = R"JS(
(function () {
  'use strict';
  if (window.shell || !window.qt || !window.qt.webChannelTransport) {
    return;
  }
  var transport = window.qt.webChannelTransport;
  var parse = JSON.parse;
  var stringify = JSON.stringify;
)JS";

constexpr char BOOTSTRAP_TAIL[] = R"JS(
  var bridge = null;
  var waiting = [];
  var listeners = Object.create(null);

  var channel = new QWebChannel(transport, function (ready) {
    bridge = ready.objects.shellBridge;
    bridge.eventFired.connect(function (name, payload) {
      var callbacks = listeners[name];
      if (!callbacks) {
        return;
      }
      var value = parse(payload);
      callbacks.slice().forEach(function (callback) {
        try {
          callback({ event: name, payload: value });
        } catch (error) {
          console.error(error);
        }
      });
    });
    var queued = waiting;
    waiting = null;
    queued.forEach(function (send) { send(); });
  });
  // The native side finds the transport through window.qt on every message, so both stay in
  // place but are pinned; answers to calls this channel never made are dropped.
  var deliver = transport.onmessage;
  Object.defineProperty(transport, 'onmessage', {
    value: function (message) {
      var data;
      try {
        data = typeof message.data === 'string' ? parse(message.data) : message.data;
      } catch (error) {
        return;
      }
      if (data && data.type === QWebChannelMessageTypes.response && !(data.id in channel.execCallbacks)) {
        return;
      }
      deliver(message);
    },
    writable: false, configurable: false
  });
  var qt = window.qt;
  Object.defineProperty(qt, 'webChannelTransport', { value: transport, writable: false, configurable: false });
  Object.freeze(qt);
  Object.defineProperty(window, 'qt', { value: qt, writable: false, configurable: false });

  function call(name, args) {
    return new Promise(function (resolve, reject) {
      var text;
      try {
        text = stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(String(error));
        return;
      }
      var send = function () {
        bridge.invoke(String(name), text, function (answer) {
          var result = parse(answer);
          if (result.ok) {
            resolve(result.value);
          } else {
            reject(result.error);
          }
        });
      };
      if (waiting) {
        waiting.push(send);
      } else {
        send();
      }
    });
  }

  function listen(event, callback) {
    event = String(event);
    return call('shell:event.listen', { event: event }).then(function () {
      (listeners[event] = listeners[event] || []).push(callback);
      return function unlisten() {
        var callbacks = listeners[event] || [];
        var at = callbacks.indexOf(callback);
        if (at >= 0) {
          callbacks.splice(at, 1);
        }
        if (callbacks.length === 0) {
          delete listeners[event];
          return call('shell:event.unlisten', { event: event });
        }
        return Promise.resolve(null);
      };
    });
  }

  function emit(event, payload) {
    return call('shell:event.emit', { event: String(event), payload: payload === undefined ? null : payload });
  }

  Object.defineProperty(window, 'shell', {
    value: Object.freeze({ invoke: call, listen: listen, emit: emit }),
    writable: false, configurable: false, enumerable: true
  });
})();
)JS";

} // namespace

QString global_script_source() {
    QFile channel_script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channel_script.open(QIODevice::ReadOnly);
    // Inside the function, so that the page sees no QWebChannel constructor of its own.
    return QString::fromUtf8(BOOTSTRAP_HEAD) + QString::fromUtf8(channel_script.readAll()) +
           QString::fromUtf8(BOOTSTRAP_TAIL);
}

} // namespace velquor
