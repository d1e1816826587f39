#pragma once
// The HTTP client that the downloader drives step by step: a session, a connection to a host, a
// request on that connection, then header queries and block reads, each handle closed by its
// user. Built on libcurl: http_proxy and no_proxy are honoured as libcurl honours them, chunked
// bodies arrive decoded, redirects are followed unless the request says not to, and cookies live
// in one process-wide jar kept in the cookie file (see SetCookieFile).
//
// Every call may be made from any thread. Closing a handle from another thread cancels what a
// call on it (or on a handle opened from it) is waiting for: the blocked call returns false at
// once with ERROR_INTERNET_OPERATION_CANCELLED. A later close of the same handle is harmless.
#include <cstdint>
#include <string>

namespace net {

using HINTERNET = void*;

// InternetOpenA access types.
constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0; // proxy from the environment
constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;    // never a proxy

constexpr uint16_t INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr uint32_t INTERNET_SERVICE_HTTP = 3;

// HttpOpenRequestA flags. There is no local cache: every request goes to the server, with or
// without INTERNET_FLAG_RELOAD.
constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
constexpr uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;

// HttpQueryInfoA levels and modifiers.
constexpr uint32_t HTTP_QUERY_CONTENT_TYPE = 1;
constexpr uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr uint32_t HTTP_QUERY_LAST_MODIFIED = 11;
constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
constexpr uint32_t HTTP_QUERY_STATUS_TEXT = 20;
constexpr uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr uint32_t HTTP_QUERY_LOCATION = 33;
constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;   // a 32-bit unsigned number
constexpr uint32_t HTTP_QUERY_FLAG_NUMBER64 = 0x08000000; // a 64-bit unsigned number

// InternetSetOptionA options (a 32-bit value in milliseconds). On a null handle they set the
// process-wide default; a handle's own value also holds for the handles opened from it.
constexpr uint32_t INTERNET_OPTION_CONNECT_TIMEOUT = 2;
// The longest wait for the next bytes of a response (headers or body) before the call fails.
constexpr uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

// Error codes of GetLastError.
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004; // the HTTP library cannot be loaded
constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;

// A session; agent is the User-Agent text (null or empty: none is sent).
HINTERNET InternetOpenA(const char* agent, uint32_t accessType, const char* proxy,
                        const char* proxyBypass, uint32_t flags);

// A connection to host:port (0 = the service's default port). Nothing goes over the network yet.
// The user name and password answer the server's authentication request, if it makes one.
HINTERNET InternetConnectA(HINTERNET session, const char* serverName, uint16_t serverPort,
                           const char* userName, const char* password, uint32_t service,
                           uint32_t flags, uintptr_t context);

// A request: verb (null = "GET"), the path and query, the version ("HTTP/1.1" or "HTTP/1.0";
// null = 1.1), the referrer (may be null), a null-terminated list of accepted media types (may be
// null). A path, host or verb holding blanks or control characters is refused
// (ERROR_INTERNET_INVALID_URL), as are control characters in the other texts, so nothing can be
// smuggled into the request line or its headers.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName,
                           const char* version, const char* referrer, const char** acceptTypes,
                           uint32_t flags, uintptr_t context);

// Sends the request with additional header lines (separated by CR LF; headersLength may be
// 0xFFFFFFFF for a null-terminated text) and an optional body, and waits for the response's
// headers. Sending again sends a new request on the same handle.
bool HttpSendRequestA(HINTERNET request, const char* headers, uint32_t headersLength,
                      const void* optional, uint32_t optionalLength);

// Reads a header of the response as text (null-terminated; on success *bufferLength is its length
// without the terminator; when the buffer is too small it fails with ERROR_INSUFFICIENT_BUFFER and
// *bufferLength is the size needed) or, with a FLAG_NUMBER modifier, as a number. A header the
// response lacks fails with ERROR_HTTP_HEADER_NOT_FOUND. RAW_HEADERS_CRLF gives the status line and
// every header line, each ended by CR LF, and the empty line that ends them. index (may be null)
// picks the n-th occurrence of a repeated header and is advanced on success.
bool HttpQueryInfoA(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                    uint32_t* index);

// Reads the next bytes of the body: fills the buffer unless the body ends first; 0 bytes read
// with a true result is the end. A connection lost before the end fails
// (ERROR_INTERNET_CONNECTION_ABORTED) once the bytes received before it have been read.
bool InternetReadFile(HINTERNET request, void* buffer, uint32_t numberOfBytesToRead,
                      uint32_t* numberOfBytesRead);

bool InternetCloseHandle(HINTERNET handle);

bool InternetSetOptionA(HINTERNET handle, uint32_t option, const void* buffer,
                        uint32_t bufferLength);

// The error of the calling thread's last failed call.
uint32_t GetLastError();

// The cookie file (Netscape text format) that every later request reads cookies from and writes
// them back to; the embedded browser keeps its cookies in the same file. Empty: cookies live in
// memory only, for the life of the process.
void SetCookieFile(const std::string& path);
// The cookie file set last ("" when none), for the embedded browser to keep its cookies in.
std::string GetCookieFile();

} // namespace net
