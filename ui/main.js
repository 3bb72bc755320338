window.shell.invoke('get_server_info', {}).then(function (info) {
  document.getElementById('status').textContent = 'Running on port ' + info.port;
});
