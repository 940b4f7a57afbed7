// Page side of the native query bridge: window.cefQuery and
// window.cefQueryCancel in every frame, and pages aimed at the window name
// "browser" handed to the system browser. The main frame talks to the program
// over the web channel; sub-frames relay through the main frame.
(function () {
    'use strict';
    if (window.cefQuery)
        return;
    var isTop = window.top === window;
    var pending = {};
    var lastId = 0;
    var send;

    function settle(r) {
        var q = pending[r.id];
        if (!q)
            return;
        if (!r.keep)
            delete pending[r.id];
        try {
            if (r.ok) {
                if (typeof q.onSuccess === 'function')
                    q.onSuccess(r.text);
            } else if (typeof q.onFailure === 'function') {
                q.onFailure(r.code, r.text);
            }
        } catch (e) {
            setTimeout(function () { throw e; });
        }
    }

    window.cefQuery = function (o) {
        if (!o || typeof o !== 'object')
            throw new Error('Invalid parameters');
        var id = ++lastId;
        pending[id] = { onSuccess: o.onSuccess, onFailure: o.onFailure };
        send({ kind: 'query', id: id, request: o.request === undefined ? '' : String(o.request),
               persistent: !!o.persistent });
        return id;
    };
    window.cefQueryCancel = function (id) {
        if (!pending[id])
            return;
        delete pending[id];
        send({ kind: 'cancel', id: id });
    };

    if (isTop) {
        var router = null;
        var queue = [];
        var frames = [window];
        var tokens = {};
        var dispatch = function (frame, m) {
            if (m.kind === 'query')
                router.query(frame, m.id, m.request, m.persistent);
            else if (m.kind === 'cancel')
                router.cancel(frame, m.id);
            else if (m.kind === 'gone')
                router.frameGone(frame);
            else if (m.kind === 'external')
                router.openExternal(String(m.url));
        };
        var post = function (frame, m) {
            if (router)
                dispatch(frame, m);
            else
                queue.push([frame, m]);
        };
        send = function (m) { post(0, m); };
        window.addEventListener('message', function (e) {
            var d = e.data;
            if (!d || typeof d !== 'object' || d.__kivBridge !== true || typeof d.token !== 'string'
                || !d.message || e.source === window)
                return;
            var frame = tokens[d.token];
            if (frame === undefined) {
                frame = frames.length;
                frames.push(e.source);
                tokens[d.token] = frame;
            }
            post(frame, d.message);
        });
        if (typeof qt !== 'undefined' && qt.webChannelTransport) {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                router = channel.objects.kivBridge;
                router.result.connect(function (frame, id, ok, code, text, keep) {
                    var r = { id: id, ok: ok, code: code, text: text, keep: keep };
                    if (frame === 0)
                        settle(r);
                    else if (frames[frame])
                        frames[frame].postMessage({ __kivBridgeReply: true, reply: r }, '*');
                });
                queue.splice(0).forEach(function (q) { dispatch(q[0], q[1]); });
            });
        }
    } else {
        var token = Math.random().toString(36).slice(2) + Date.now().toString(36);
        send = function (m) {
            window.top.postMessage({ __kivBridge: true, token: token, message: m }, '*');
        };
        window.addEventListener('message', function (e) {
            var d = e.data;
            if (e.source === window.top && d && d.__kivBridgeReply === true)
                settle(d.reply);
        });
        window.addEventListener('pagehide', function () { send({ kind: 'gone' }); });
    }

    // A page aimed at the window name "browser" goes to the system browser:
    // an absolute address as the page gave it, a relative one taken against
    // this frame's document.
    function external(url) {
        if (url === undefined || url === null || String(url) === '')
            return;
        var text = String(url);
        if (!/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(text)) {
            try {
                text = new URL(text, document.baseURI).href;
            } catch (e) {
                return;
            }
        }
        send({ kind: 'external', url: text });
    }
    var open = window.open;
    window.open = function (url, name) {
        if (name === 'browser') {
            external(url);
            return null;
        }
        return open.apply(window, arguments);
    };
    document.addEventListener('click', function (e) {
        var a = e.target && e.target.closest ? e.target.closest('a[target="browser"]') : null;
        if (!a || e.defaultPrevented || !a.hasAttribute('href'))
            return;
        e.preventDefault();
        external(a.getAttribute('href'));
    }, true);
})();
