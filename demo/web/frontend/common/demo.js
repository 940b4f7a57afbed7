// Shared helpers of the demo school's pages: the bridge to the workbench
// ("cefQuery"), a call log, and a panel of controls that exercise every
// native path by hand.
(function () {
  'use strict';

  var logLines = [];

  function log(text) {
    var line = new Date().toLocaleTimeString() + '  ' + text;
    logLines.push(line);
    var box = document.getElementById('demo-log');
    if (box) {
      box.textContent = logLines.slice(-12).join('\n');
    }
    if (window.console) console.log(line);
  }

  // Sends one message to the workbench: {"msg": name, "data": object}.
  function query(name, data) {
    var request = JSON.stringify({ msg: name, data: data || {} });
    if (typeof window.cefQuery !== 'function') {
      log('cefQuery 不可用: ' + name);
      return -1;
    }
    log('发送 ' + name + ' ' + JSON.stringify(data || {}));
    return window.cefQuery({
      request: request,
      persistent: false,
      onSuccess: function (response) { log(name + ' 成功: ' + response); },
      onFailure: function (code, message) { log(name + ' 失败: ' + code + ' ' + message); }
    });
  }

  // GET or POST to the API host; resolves with the envelope's data.
  function api(path, form) {
    var options = { method: form ? 'POST' : 'GET', credentials: 'same-origin' };
    if (form) {
      options.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
      options.body = Object.keys(form).map(function (k) {
        return encodeURIComponent(k) + '=' + encodeURIComponent(form[k]);
      }).join('&');
    }
    return fetch(path, options).then(function (r) { return r.json(); }).then(function (body) {
      if (!body.status) throw new Error(body.msg || '请求失败');
      return body.data;
    });
  }

  // Loads an address of the workbench's own routes (answered natively).
  function nativeRoute(path) {
    log('请求 ' + path);
    return fetch(path, { credentials: 'same-origin' }).then(function (r) {
      log(path + ' -> ' + r.status);
      return r.status;
    }).catch(function (e) {
      // Without the workbench there is nobody to answer; an image still tries.
      new Image().src = path;
      log(path + ' 未应答: ' + e.message);
      return 0;
    });
  }

  var messages = [
    ['load_matrix_data_msg', {}],
    ['inform_matrix_login_msg', {}],
    ['show_matrix_queue_msg', { cmd_count: 3, content: '正在同步联系人' }],
    ['show_matrix_queue_msg', { cmd_count: 0, content: '无' }],
    ['show_matrix_newmsg_remind', {}],
    ['show_student_info_msg', { stu_id: 200101, class_id: 3101, stu_name: '张子涵', class_name: '初二（3）班 数学提高班' }],
    ['show_matrix_wxcode_msg', { stat: true, msg: '正在生成二维码' }],
    ['show_matrix_wxcode_msg', { stat: false, msg: '二维码生成失败，请稍后再试' }],
    ['load_matrix_wxcode_image', null],
    ['open_video_play_box', null],
    ['open_tool_video_record', {}]
  ];

  var unloadGuard = false;
  window.addEventListener('beforeunload', function (e) {
    if (!unloadGuard) return undefined;
    e.preventDefault();
    e.returnValue = '页面内容尚未保存，确定离开吗？';
    return e.returnValue;
  });

  function button(parent, text, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    parent.appendChild(b);
    return b;
  }

  // Media addresses that native code can load itself (the server's own root).
  var mediaBase = null;
  function media() {
    if (mediaBase) return Promise.resolve(mediaBase);
    return api('/api/matrix/wxcode').then(function (data) {
      mediaBase = data;
      return data;
    });
  }

  // The signed-in session that the workbench hands to its pages as cookies:
  // "appsession" is Base64 of seven fields joined by "&&&".
  function session() {
    var cookies = {};
    document.cookie.split(';').forEach(function (c) {
      var at = c.indexOf('=');
      if (at > 0) cookies[c.slice(0, at).trim()] = c.slice(at + 1).trim();
    });
    if (!cookies.appsession) return null;
    try {
      var text = decodeURIComponent(escape(atob(decodeURIComponent(cookies.appsession))));
      var f = text.split('&&&');
      return { appmode: cookies.appmode, teacherId: f[0], phone: f[1], name: f[2], account: f[3],
               apiKey: f[4], weixinId: f[5], deviceId: f[6] };
    } catch (e) {
      return null;
    }
  }

  function buildPanel(parent) {
    var panel = document.createElement('div');
    panel.id = 'demo-panel';
    var s = session();
    panel.innerHTML = '<h3>桥接测试</h3><div id="demo-session"></div>';
    panel.querySelector('#demo-session').textContent = s
      ? '会话：' + s.name + '（' + s.teacherId + '），账号 ' + s.account + '，appmode=' + s.appmode
      : '会话：未登录（没有 appsession）';
    var row = document.createElement('div');
    panel.appendChild(row);
    messages.forEach(function (m) {
      var label = m[0] + (m[1] && m[1].content ? '(' + m[1].content + ')' : '')
        + (m[1] && m[1].stat !== undefined ? '(' + m[1].stat + ')' : '');
      button(row, label, function () {
        if (m[0] === 'load_matrix_wxcode_image') {
          media().then(function (d) { query(m[0], { url: d.url }); });
        } else if (m[0] === 'open_video_play_box') {
          media().then(function (d) { query(m[0], { url: d.video }); });
        } else {
          query(m[0], m[1]);
        }
      });
    });
    var row2 = document.createElement('div');
    panel.appendChild(row2);
    button(row2, '跳转答疑 (/ipc/menu/jump)', function () { nativeRoute('/ipc/menu/jump?m=40000&s=5001'); });
    button(row2, '系统浏览器打开', function () { window.open(location.origin + '/help', 'browser'); });
    button(row2, '新窗口打开', function () { window.open(location.origin + '/class/current', 'detail'); });
    button(row2, 'alert', function () { alert('这是一条提示'); log('alert 已关闭'); });
    button(row2, 'confirm', function () { log('confirm 返回 ' + confirm('确定要提交吗？')); });
    button(row2, 'prompt', function () { log('prompt 返回 ' + prompt('请输入备注', '默认备注')); });
    var guard = document.createElement('label');
    guard.innerHTML = '<input type="checkbox" id="demo-unload"> 离开前提醒';
    row2.appendChild(guard);
    guard.firstChild.addEventListener('change', function (e) { unloadGuard = e.target.checked; });
    var row3 = document.createElement('div');
    // Pictures and files of the bundle itself: the page's own origin serves
    // only the bundle and the API.
    row3.innerHTML = '<img id="demo-picture" src="/frontend/common/question.png" alt="题目图片" width="160">'
      + ' <a id="demo-download-picture" href="/frontend/common/question.png" download="题目图片.png">下载图片</a>'
      + ' <a id="demo-download-file" href="/frontend/common/timetable.csv" download="课程表.csv">下载课程表</a>'
      + ' <a id="demo-export" href="/api/oas/export/timetable" download="全年课程表.csv">导出全年课程表</a>';
    panel.appendChild(row3);
    var pre = document.createElement('pre');
    pre.id = 'demo-log';
    panel.appendChild(pre);
    parent.appendChild(panel);
  }

  window.demo = { query: query, api: api, log: log, nativeRoute: nativeRoute, buildPanel: buildPanel, session: session,
                  media: media, lines: logLines };
})();
