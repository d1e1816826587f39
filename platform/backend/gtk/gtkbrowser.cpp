// The embedded web browser: a WebKit view inside the top-level window's GTK window, over the
// host's client area. It starts with the HTTP client's cookies, and its cookies go into the HTTP
// client's cookie file as they change, so a sign-in in the browser serves the downloads.
//
// WebKit and what it pulls in (its JavaScript engine, media and graphics stacks) is most of what
// a program would load at start, and only the sign-in window needs it: the library is loaded
// when the first browser is made, and its functions are bound by name.
#include "platform/backend/gtk/cookiefile.h"
#include "platform/backend/gtk/gtkimpl.h"

#include "platform/core/dynlib.h"
#include "platform/core/threadqueue.h"
#include "platform/net/wininet.h"
#include "platform/win/embed.h"
#include "platform/win/window.h"

#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>

namespace gtkscreen {

using namespace win;

namespace {

// The functions used, typed from the headers, bound when the library is loaded. The soup ones
// come from the HTTP library that WebKit itself needs.
#define TW_WEBKIT_FUNCTIONS(X)                                                                     \
    X(webkit_cookie_manager_get_all_cookies)                                                       \
    X(webkit_cookie_manager_get_all_cookies_finish)                                                \
    X(webkit_cookie_manager_set_persistent_storage)                                                \
    X(webkit_web_context_get_default)                                                              \
    X(webkit_web_context_get_website_data_manager)                                                 \
    X(webkit_website_data_manager_get_cookie_manager)                                              \
    X(webkit_web_view_new)                                                                         \
    X(webkit_web_view_get_settings)                                                                \
    X(webkit_web_view_load_uri)                                                                    \
    X(webkit_web_view_get_uri)                                                                     \
    X(webkit_settings_set_hardware_acceleration_policy)                                            \
    X(soup_cookie_get_domain)                                                                      \
    X(soup_cookie_get_path)                                                                        \
    X(soup_cookie_get_secure)                                                                      \
    X(soup_cookie_get_http_only)                                                                   \
    X(soup_cookie_get_expires)                                                                     \
    X(soup_cookie_get_name)                                                                        \
    X(soup_cookie_get_value)                                                                       \
    X(soup_cookie_free)

struct WebKitApi {
#define TW_WEBKIT_POINTER(name) decltype(&::name) name = nullptr;
    TW_WEBKIT_FUNCTIONS(TW_WEBKIT_POINTER)
#undef TW_WEBKIT_POINTER
};

constexpr const char* kWebKitLibrary = "libwebkit2gtk-4.1.so.0";

// The bound functions, or null when the library cannot be loaded (then no page is shown). Loaded
// once; never unloaded, as its threads and types live on.
const WebKitApi* WebKit() {
    static const WebKitApi* api = [] {
        sys::LibHandle lib = sys::LoadLibraryFromFolder("", kWebKitLibrary);
        if (!lib)
            return static_cast<const WebKitApi*>(nullptr);
        auto* a = new WebKitApi;
        bool complete = true;
#define TW_WEBKIT_BIND(name)                                                                       \
    a->name = reinterpret_cast<decltype(a->name)>(sys::GetProcAddress(lib, #name));                \
    complete = complete && a->name;
        TW_WEBKIT_FUNCTIONS(TW_WEBKIT_BIND)
#undef TW_WEBKIT_BIND
        if (!complete) {
            delete a;
            return static_cast<const WebKitApi*>(nullptr);
        }
        return static_cast<const WebKitApi*>(a);
    }();
    return api;
}

// The type checks of the library's cast macros would need its type functions at link time.
WebKitWebView* AsView(GtkWidget* w) {
    return reinterpret_cast<WebKitWebView*>(w);
}

// The browser's side of the shared cookies (WebKit's default context is the process's).
struct CookieBridge {
    std::string shared;       // the HTTP client's file
    std::vector<Cookie> last; // the browser's cookies as last written there
    bool fetching = false;
    bool again = false;
};

CookieBridge& Bridge() {
    static auto* b = new CookieBridge;
    return *b;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void FetchCookies(WebKitCookieManager* manager);

void OnAllCookies(GObject* source, GAsyncResult* result, gpointer) {
    CookieBridge& b = Bridge();
    const WebKitApi& wk = *WebKit();
    auto* manager = reinterpret_cast<WebKitCookieManager*>(source);
    GList* list = wk.webkit_cookie_manager_get_all_cookies_finish(manager, result, nullptr);
    std::vector<Cookie> now;
    for (GList* l = list; l; l = l->next) {
        auto* sc = static_cast<SoupCookie*>(l->data);
        Cookie c;
        c.domain = wk.soup_cookie_get_domain(sc);
        c.path = wk.soup_cookie_get_path(sc);
        c.secure = wk.soup_cookie_get_secure(sc);
        c.httpOnly = wk.soup_cookie_get_http_only(sc);
        if (GDateTime* expires = wk.soup_cookie_get_expires(sc))
            c.expires = g_date_time_to_unix(expires);
        c.name = wk.soup_cookie_get_name(sc);
        c.value = wk.soup_cookie_get_value(sc);
        now.push_back(std::move(c));
        wk.soup_cookie_free(sc);
    }
    g_list_free(list);
    if (ReplaceFile(b.shared, MergeBrowserCookies(ReadAll(b.shared), b.last, now)))
        b.last = std::move(now);
    b.fetching = false;
    if (b.again) {
        b.again = false;
        FetchCookies(manager);
    }
}

void FetchCookies(WebKitCookieManager* manager) {
    CookieBridge& b = Bridge();
    if (b.fetching) {
        b.again = true;
        return;
    }
    b.fetching = true;
    WebKit()->webkit_cookie_manager_get_all_cookies(manager, nullptr, OnAllCookies, nullptr);
}

// Once, before the first page: WebKit reads its store when it starts and writes it on every
// change.
void ShareCookies() {
    CookieBridge& b = Bridge();
    b.shared = net::GetCookieFile();
    if (b.shared.empty())
        return;
    const std::string store = b.shared + ".browser";
    // libcurl's lines are ones WebKit reads; the shared file is what counts.
    if (!ReplaceFile(store, ReadAll(b.shared)))
        return;
    const WebKitApi& wk = *WebKit();
    WebKitCookieManager* manager = wk.webkit_website_data_manager_get_cookie_manager(
        wk.webkit_web_context_get_website_data_manager(wk.webkit_web_context_get_default()));
    wk.webkit_cookie_manager_set_persistent_storage(manager, store.c_str(),
                                                    WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    g_signal_connect(manager, "changed",
                     G_CALLBACK(+[](WebKitCookieManager* m, gpointer) { FetchCookies(m); }),
                     nullptr);
}

class GtkBrowser : public WebBrowser {
public:
    GtkBrowser(HWND host, std::weak_ptr<Screen::Impl> impl)
        : WebBrowser(host), impl_(std::move(impl)) {}

    ~GtkBrowser() override {
        auto drop = [host = host_, weak = impl_] {
            auto impl = weak.lock();
            if (!impl)
                return;
            auto it = impl->browsers.find(host);
            if (it == impl->browsers.end())
                return;
            gtk_widget_destroy(it->second);
            impl->browsers.erase(it);
        };
        if (sys::IsMainThread())
            drop();
        else
            sys::RunInMainThread(drop);
    }

    void Navigate(const std::string& url) override {
        WebBrowser::Navigate(url);
        sys::RunInMainThread([&] {
            if (GtkWidget* v = View())
                WebKit()->webkit_web_view_load_uri(AsView(v), url.c_str());
        });
    }

    std::string LocationURL() const override {
        std::string where = url_;
        sys::RunInMainThread([&] {
            if (GtkWidget* v = View())
                if (const gchar* uri = WebKit()->webkit_web_view_get_uri(AsView(v)))
                    where = uri;
        });
        return where;
    }

private:
    GtkWidget* View() const {
        auto impl = impl_.lock();
        if (!impl)
            return nullptr;
        auto it = impl->browsers.find(host_);
        return it == impl->browsers.end() ? nullptr : it->second;
    }

    std::weak_ptr<Screen::Impl> impl_;
};

} // namespace

std::unique_ptr<WebBrowser> Screen::Impl::MakeBrowser(HWND hwnd) {
    Top* t = EnsureTop(GetAncestor(hwnd, GA_ROOT));
    const WebKitApi* wk = t ? WebKit() : nullptr;
    if (!wk)
        return std::make_unique<WebBrowser>(hwnd);
    static bool cookiesShared = false;
    if (!cookiesShared) {
        cookiesShared = true;
        ShareCookies();
    }
    auto old = browsers.find(hwnd);
    if (old != browsers.end()) {
        gtk_widget_destroy(old->second);
        browsers.erase(old);
    }
    GtkWidget* view = wk->webkit_web_view_new();
    // Pages are drawn without the GPU: the screen may have none (a virtual X server).
    wk->webkit_settings_set_hardware_acceleration_policy(
        wk->webkit_web_view_get_settings(AsView(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_fixed_put(GTK_FIXED(t->fixed), view, 0, 0);
    browsers[hwnd] = view;
    SyncBrowsers(*t);
    return std::make_unique<GtkBrowser>(hwnd, weak_from_this());
}

void Screen::Impl::SyncBrowsers(Top& t) {
    for (auto& [host, view] : browsers) {
        if (GetAncestor(host, GA_ROOT) != t.hwnd)
            continue;
        RECT r;
        bool visible = false;
        if (!ClientPlace(host, t.hwnd, &r, &visible))
            continue;
        gtk_fixed_move(GTK_FIXED(t.fixed), view, r.left, r.top);
        gtk_widget_set_size_request(view, std::max<int>(r.right - r.left, 1),
                                    std::max<int>(r.bottom - r.top, 1));
        gtk_widget_set_visible(view, visible);
    }
}

} // namespace gtkscreen
