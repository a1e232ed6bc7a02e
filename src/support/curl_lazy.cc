// libcurl, loaded on the first call instead of at program start. The program is started once per
// request and most requests never download anything (the built-in QR encoder needs no chart
// service), while libcurl brings some thirty libraries (TLS, Kerberos, LDAP, ...) whose loading
// and relocation cost every start. These functions have libcurl's names and signatures and
// forward to the real ones; when libcurl cannot be loaded they fail as libcurl itself does when
// it cannot start (CURLE_FAILED_INIT, or no handle).
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

void* Library() {
  static void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  return library;
}

// The real function `name`, or nullptr when libcurl or the function is not there.
template <typename F>
F Real(F* cache, const char* name) {
  if (*cache == nullptr && Library() != nullptr) {
    *cache = reinterpret_cast<F>(dlsym(Library(), name));
  }
  return *cache;
}

#define FM_CURL_REAL(fn)                      \
  static decltype(&::fn) real_##fn = nullptr; \
  auto* real = Real(&real_##fn, #fn)

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  FM_CURL_REAL(curl_global_init);
  return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  FM_CURL_REAL(curl_easy_init);
  return real != nullptr ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  FM_CURL_REAL(curl_easy_setopt);
  if (real == nullptr) return CURLE_FAILED_INIT;
  // The option number tells the type of its one argument.
  va_list ap;
  va_start(ap, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    const long value = va_arg(ap, long);
    result = real(curl, option, value);
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    const curl_off_t value = va_arg(ap, curl_off_t);
    result = real(curl, option, value);
  } else {  // object, function and blob pointers
    void* value = va_arg(ap, void*);
    result = real(curl, option, value);
  }
  va_end(ap);
  return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  FM_CURL_REAL(curl_easy_getinfo);
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);  // always a pointer to where the answer goes
  va_end(ap);
  return real(curl, info, out);
}

void curl_easy_cleanup(CURL* curl) {
  FM_CURL_REAL(curl_easy_cleanup);
  if (real != nullptr) real(curl);
}

CURLM* curl_multi_init(void) {
  FM_CURL_REAL(curl_multi_init);
  return real != nullptr ? real() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  FM_CURL_REAL(curl_multi_add_handle);
  return real != nullptr ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  FM_CURL_REAL(curl_multi_remove_handle);
  return real != nullptr ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  FM_CURL_REAL(curl_multi_perform);
  return real != nullptr ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds,
                          int timeout_ms, int* ret) {
  FM_CURL_REAL(curl_multi_poll);
  return real != nullptr ? real(multi, extra_fds, extra_nfds, timeout_ms, ret)
                         : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  FM_CURL_REAL(curl_multi_cleanup);
  return real != nullptr ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLSH* curl_share_init(void) {
  FM_CURL_REAL(curl_share_init);
  return real != nullptr ? real() : nullptr;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  FM_CURL_REAL(curl_share_setopt);
  if (real == nullptr) return CURLSHE_NOT_BUILT_IN;
  va_list ap;
  va_start(ap, option);
  CURLSHcode result;
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
    const int value = va_arg(ap, int);  // a curl_lock_data, passed as an int
    result = real(share, option, value);
  } else {  // lock functions and user data
    void* value = va_arg(ap, void*);
    result = real(share, option, value);
  }
  va_end(ap);
  return result;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  FM_CURL_REAL(curl_share_cleanup);
  return real != nullptr ? real(share) : CURLSHE_INVALID;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
  FM_CURL_REAL(curl_slist_append);
  return real != nullptr ? real(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  FM_CURL_REAL(curl_slist_free_all);
  if (real != nullptr) real(list);
}

CURLU* curl_url(void) {
  FM_CURL_REAL(curl_url);
  return real != nullptr ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  FM_CURL_REAL(curl_url_cleanup);
  if (real != nullptr) real(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  FM_CURL_REAL(curl_url_set);
  return real != nullptr ? real(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
