/*
 * Holds the phone page as one string constant and hands it out as bytes. In its script, poll() and
 * the buttons go through call(), which appends the key; a good answer goes to show(), a failed one
 * to fail(), so a press updates the page without waiting for the next poll. show() rebuilds the
 * input buttons only when the JSON text of the list differs from the one kept in sig, then mark()
 * lights the keys by number, -1 lighting none. The field names show() reads must match those
 * WebRemote::state() writes.
 */
#include "webremote/ControlPage.h"

namespace {

// clang-format off
constexpr char kPage[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover">
<meta name="color-scheme" content="dark light">
<meta name="theme-color" content="#1b1b1d">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="mobile-web-app-capable" content="yes">
<title>Tavinor 12</title>
<style>
:root{--bg:#1b1b1d;--fg:#fff;--mut:#9a9aa0;--face:#3a3a3d;--bd:#505054}
@media (prefers-color-scheme:light){:root{--bg:#ececee;--fg:#111;--mut:#5c5c63;--face:#fafafa;--bd:#b5b5bb}}
*{box-sizing:border-box}
html{background:var(--bg)}
body{margin:0;background:var(--bg);color:var(--fg);font:15px -apple-system,system-ui,"Segoe UI",Roboto,sans-serif;
-webkit-user-select:none;user-select:none;-webkit-tap-highlight-color:transparent;
padding:max(12px,env(safe-area-inset-top)) max(12px,env(safe-area-inset-right)) max(12px,env(safe-area-inset-bottom)) max(12px,env(safe-area-inset-left))}
main{max-width:1100px;margin:0 auto}
header{display:flex;align-items:center;gap:8px;margin-bottom:10px}
.brand{font-weight:700;font-size:13px;letter-spacing:.3px}
.title{font-size:13px;color:var(--mut)}
#dot{width:10px;height:10px;border-radius:50%;background:#888;margin-left:auto;flex:none}
h2{font-size:11px;font-weight:600;color:var(--mut);letter-spacing:.5px;margin:14px 0 6px}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(clamp(72px,22vw,120px),1fr));gap:7px}
button{font:600 14px -apple-system,system-ui,"Segoe UI",Roboto,sans-serif;color:var(--fg);background:var(--face);
border:1px solid var(--bd);border-radius:8px;height:clamp(52px,9vh,72px);min-height:52px;padding:0 4px;
overflow:hidden;text-overflow:ellipsis;white-space:nowrap;cursor:pointer;-webkit-appearance:none;appearance:none}
button:active{filter:brightness(1.25)}
button.pgm.on{background:#e5372c;border-color:#ff5a4f;color:#fff}
button.pvw.on{background:#2fb84a;border-color:#4fe06c;color:#fff}
.row{display:grid;grid-template-columns:1fr 1fr;gap:7px;margin-top:16px}
.row button{height:clamp(64px,12vh,96px);font-size:18px}
#auto.on{background:#e5372c;color:#fff}
#msg{color:#e8890c;font-size:13px;margin-top:10px;min-height:18px}
@media (min-width:760px){
.blocks{display:grid;grid-template-columns:1fr 1fr;gap:20px}
.blocks h2{margin-top:6px}
.row{max-width:520px;margin-left:auto;margin-right:auto}
}
@media (orientation:landscape) and (max-height:480px){
.blocks{display:grid;grid-template-columns:1fr 1fr;gap:14px}
.grid button{height:44px;min-height:44px}
.row button{height:56px;min-height:56px}
}
</style>
</head>
<body>
<main>
<header><span class="brand">NORVALE</span><span class="title">Tavinor 12</span><span id="dot"></span></header>
<div class="blocks">
<section><h2 id="hP">PROGRAM</h2><div id="pgm" class="grid"></div></section>
<section><h2 id="hV">PREVIEW</h2><div id="pvw" class="grid"></div></section>
</div>
<div class="row"><button id="cut" type="button">CUT</button><button id="auto" type="button">AUTO</button></div>
<div id="msg"></div>
</main>
<script>
"use strict";
(function () {
  var T = {
    en: {nc: "Tavinor is not connected to the switcher.", bad: "This link is no longer valid \u2013 scan the QR code again.", off: "No connection to the computer running Tavinor."},
    de: {nc: "Tavinor ist nicht mit dem Mischer verbunden.", bad: "Dieser Link ist nicht mehr gültig \u2013 QR-Code neu scannen.", off: "Keine Verbindung zum Computer mit Tavinor."},
    fr: {nc: "Tavinor n'est pas connecté au mélangeur.", bad: "Ce lien n'est plus valide \u2013 scannez à nouveau le code QR.", off: "Pas de connexion à l'ordinateur avec Tavinor."},
    es: {nc: "Tavinor no está conectado al mezclador.", bad: "Este enlace ya no es válido: escanee de nuevo el código QR.", off: "Sin conexión con el ordenador con Tavinor."},
    ru: {nc: "Tavinor не подключён к микшеру.", bad: "Ссылка больше не действительна \u2013 отсканируйте QR-код заново.", off: "Нет связи с компьютером, на котором работает Tavinor."},
    zh: {nc: "Tavinor 未连接到切换台。", bad: "此链接已失效，请重新扫描二维码。", off: "无法连接运行 Tavinor 的电脑。"}
  };
  var H = {
    fr: ["PROGRAMME", "PRÉVISUALISATION"],
    es: ["PROGRAMA", "PREVIEW"],
    ru: ["ПРОГРАММА", "ПРЕДПРОСМОТР"],
    zh: ["节目", "预览"]
  };
  var lc = (navigator.language || "en").slice(0, 2);
  document.documentElement.lang = lc;
  var L = T[lc] || T.en;
  var h = H[lc] || ["PROGRAM", "PREVIEW"];
  var $ = function (id) { return document.getElementById(id); };
  $("hP").textContent = h[0];
  $("hV").textContent = h[1];
  var k = new URLSearchParams(location.search).get("k") || "";
  var sig = "";

  function call(p) {
    var url = p + (p.indexOf("?") < 0 ? "?" : "&") + "k=" + encodeURIComponent(k);
    return fetch(url, {cache: "no-store"}).then(function (r) {
      if (!r.ok) throw r.status;
      return r.json();
    });
  }
  function fail(reason) {
    $("dot").style.background = "#888";
    $("msg").textContent = reason === 403 ? L.bad : L.off;
  }
  function send(p) { call(p).then(show).catch(fail); }

  function build(grid, bus, list) {
    var box = $(grid);
    while (box.firstChild) box.removeChild(box.firstChild);
    list.forEach(function (input) {
      var b = document.createElement("button");
      b.type = "button";
      b.className = bus;
      b.dataset.id = String(input.id);
      b.textContent = String(input.name);
      b.addEventListener("click", function () { send("/set?bus=" + bus + "&src=" + String(input.id)); });
      box.appendChild(b);
    });
    fit(box);
  }
  // A name wider than its key steps its text down (to 11 px at the least)
  // before the key would cut it short.
  function fit(box) {
    var buttons = box.children;
    for (var i = 0; i < buttons.length; i++) {
      var b = buttons[i], size = 14;
      b.style.fontSize = "";
      while (b.scrollWidth > b.clientWidth && size > 11) {
        size -= 0.5;
        b.style.fontSize = size + "px";
      }
    }
  }
  window.addEventListener("resize", function () { fit($("pgm")); fit($("pvw")); });
  function mark(grid, value) {
    var buttons = $(grid).children;
    for (var i = 0; i < buttons.length; i++)
      buttons[i].classList.toggle("on", value !== -1 && Number(buttons[i].dataset.id) === value);
  }
  function show(s) {
    var list = Array.isArray(s.inputs) ? s.inputs : [];
    var text = JSON.stringify(list);
    if (text !== sig) {
      sig = text;
      build("pgm", "pgm", list);
      build("pvw", "pvw", list);
    }
    mark("pgm", s.pgm);
    mark("pvw", s.pvw);
    $("auto").classList.toggle("on", s.trans === true);
    $("dot").style.background = s.connected === true ? "#34c759" : "#ff9f0a";
    $("msg").textContent = s.connected === true ? "" : L.nc;
  }
  function poll() {
    call("/state").then(show).catch(fail).finally(function () { setTimeout(poll, 400); });
  }
  $("cut").addEventListener("click", function () { send("/cut"); });
  $("auto").addEventListener("click", function () { send("/auto"); });
  poll();
})();
</script>
</body>
</html>
)PAGE";
// clang-format on

}  // namespace

QByteArray ControlPage::html() { return QByteArray::fromRawData(kPage, sizeof(kPage) - 1); }
