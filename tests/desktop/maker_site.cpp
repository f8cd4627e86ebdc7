// A stand-in for the maker's site on 127.0.0.1 for the desktop tests: prints "PORT n" once it
// listens, then one line per request ("GET /path"), and serves until its standard input closes.
// The first page's request also prints "ACCEPT-LANGUAGE value".
//   /vevezevov/app/Controller/VideohayeAmoozeshi/index.html  a page that is one big link to /pages/two.html,
//                     with a strip at its bottom that links straight to the video
//   /pages/two.html   a page that is one big button: a tap puts a video address on the clipboard;
//                     once the button listens, the page asks for /pages/ready
//   /media/clip.mp4   a few bytes standing for the video
//   /vevezevov/app/Controller/newversion.xml  the version file (the app's own version)
//   /vevezevov/app/Controller/banner.gif      the footer's banner, one magenta pixel
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string page(const std::string& title, const std::string& colour, const std::string& body) {
    return "<!doctype html><html dir=\"rtl\" lang=\"fa\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>html,body{margin:0;height:100%;background:" + colour +
           ";font-family:sans-serif}a,button{display:block;position:fixed;inset:0;width:100%;height:100%;"
           "border:0;background:transparent;color:#3D4B5C;font-size:40px;text-align:center;"
           "text-decoration:none;padding-top:30%}</style></head><body>" +
           body + "</body></html>";
}

}  // namespace

int main() {
    httplib::Server server;
    server.set_keep_alive_max_count(1);
    int port = 0;
    server.set_logger([](const httplib::Request& req, const httplib::Response&) {
        std::printf("%s %s\n", req.method.c_str(), req.path.c_str());
        std::fflush(stdout);
    });
    server.Get("/vevezevov/app/Controller/VideohayeAmoozeshi/index.html", [](const httplib::Request& req, httplib::Response& res) {
        std::printf("ACCEPT-LANGUAGE %s\n", req.get_header_value("Accept-Language").c_str());
        std::fflush(stdout);
        res.set_content(page("ویدیوهای آموزشی", "#FFE8C2", "<a id=\"next\" href=\"/pages/two.html\">ویدیوی بعدی</a>"
                             "<a id=\"video\" href=\"/media/clip.mp4\" style=\"top:85%;height:15%;padding-top:0;"
                             "background:#C2D8FF\">ویدیو</a>"),
                        "text/html; charset=utf-8");
    });
    server.Get("/pages/two.html", [&port](const httplib::Request&, httplib::Response& res) {
        const std::string video = "http://127.0.0.1:" + std::to_string(port) + "/media/clip.mp4";
        res.set_content(
            page("پخش ویدیو", "#D6F0E0",
                 "<button id=\"play\">پخش ویدیو</button><textarea id=\"t\" style=\"position:fixed;left:-999px\">" + video +
                     "</textarea><script>document.getElementById('play').onclick=function(){"
                     "var v='" + video + "';"
                     "function old(){var t=document.getElementById('t');t.select();document.execCommand('copy');}"
                     "if(navigator.clipboard){navigator.clipboard.writeText(v).catch(old);}else{old();}};"
                     "fetch('/pages/ready');</script>"),
            "text/html; charset=utf-8");
    });
    server.Get("/pages/ready", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.Get("/media/clip.mp4", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2048, '\0'), "video/mp4");
    });
    server.Get("/vevezevov/app/Controller/banner.gif", [](const httplib::Request&, httplib::Response& res) {
        // One magenta pixel, which the footer strip stretches into a square.
        static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                            0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                            0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
        res.set_content(std::string(reinterpret_cast<const char*>(gif), sizeof gif), "image/gif");
    });
    server.Get("/vevezevov/app/Controller/newversion.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<root><q question=\"1.0.0\" Android=\"\" IOS=\"\"/></root>", "text/xml");
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::thread serving([&] { server.listen_after_bind(); });
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.stop();
    serving.join();
    return 0;
}
