// The interpreter is duktape, built here with its interrupt check, which asks
// brivanta_duktape_timed_out() every few thousand instructions whether the script's time is up.
#include "httpclient/NXProxyAutoConfig.h"

#include "httpclient/NXIPAddress.h"

#include <arpa/inet.h>
#include <duktape.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// The heap of one evaluation: what its allocations hold, its cap and its deadline.
struct Budget {
    // Sum of the sizes asked for, without the headers in front of the blocks.
    size_t used = 0;
    size_t cap = 0;
    // Taken from the steady clock, so setting the system time does not move it.
    Clock::time_point deadline;
    // Stays set once an allocation was refused, even if the script then managed to go on;
    // evaluate() therefore looks at it only when there is no answer.
    bool overHeap = false;
    bool overTime = false;
};

// Each block carries its size in front, so that frees and reallocations can be counted.
constexpr size_t kHeader = alignof(std::max_align_t);

void* budgetAlloc(void* udata, duk_size_t size)
{
    auto* budget = static_cast<Budget*>(udata);
    if (size == 0)
        return nullptr;
    // The cap itself may be reached: with a cap of 100 and 90 used, 10 more fit and 11 are
    // refused. On a null result duktape collects garbage and tries again, so a refusal need not
    // end the script.
    if (budget->used + size > budget->cap) {
        budget->overHeap = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    // The header is as long as the strictest alignment, so the address handed out is aligned as
    // well as the one from malloc.
    return block + kHeader;
}

void budgetFree(void* udata, void* pointer)
{
    if (!pointer)
        return;
    auto* budget = static_cast<Budget*>(udata);
    // Steps back to the address malloc gave, which is the one free() needs and where the size is
    // stored.
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

void* budgetRealloc(void* udata, void* pointer, duk_size_t size)
{
    // The two edge cases of realloc: a null pointer allocates, a size of zero frees. Past them,
    // the block surely has a header to read.
    if (!pointer)
        return budgetAlloc(udata, size);
    if (size == 0) {
        budgetFree(udata, pointer);
        return nullptr;
    }
    auto* budget = static_cast<Budget*>(udata);
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    // Only growth can pass the cap, and comparing first keeps the unsigned difference from
    // wrapping. On refusal the old block stays valid and counted, as a caller of realloc expects.
    if (size > old && budget->used + (size - old) > budget->cap) {
        budget->overHeap = true;
        return nullptr;
    }
    // The header moves along with the contents and still holds the old size until it is rewritten
    // below.
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    // With 300 used, shrinking a block from 100 to 40 gives 240. The old size is part of the sum,
    // so subtracting it first cannot go below zero.
    budget->used = budget->used - old + size;
    return grown + kHeader;
}

// Errors outside a protected call cannot happen here (everything runs under duk_peval or
// duk_pcall); should one, ending the process beats running on with a broken interpreter.
void fatalError(void*, const char* message)
{
    qFatal("proxy auto-configuration interpreter: %s", message);
}

// The first IPv4 address of a name, as text; undefined when it has none.
duk_ret_t dnsResolve(duk_context* context)
{
    // The function is registered with one argument, so index 0 exists even when the script passes
    // none. A return of 0 hands undefined to the script, a return of 1 the value on top of the
    // stack.
    const QString host = QString::fromUtf8(duk_safe_to_string(context, 0));
    // An address needs no lookup: an IPv4 one is answered as it is, and an IPv6 one gives
    // undefined, since the answer has to be IPv4.
    if (const std::optional<NXIPAddress> literal = NXIPAddress::fromString(host)) {
        if (!literal->isIPv4())
            return 0;
        duk_push_string(context, literal->toString().toLatin1().constData());
        return 1;
    }
    // Blocking, as the script expects the answer of its call.
    addrinfo hints {};
    // Restricts the results to IPv4, which the cast to sockaddr_in and the size of the text buffer
    // below rely on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    // Time spent waiting here counts towards the deadline, which is looked at again once the
    // script runs on.
    if (name.isEmpty() || getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return 0;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address lies inside the list, so it is turned into text before the list is freed.
    const bool written = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (!written)
        return 0;
    duk_push_string(context, text);
    return 1;
}

duk_ret_t myIpAddress(duk_context* context)
{
    // The answer when the interfaces cannot be listed or none qualifies, so the script gets a
    // string in any case.
    char chosen[INET_ADDRSTRLEN] = "127.0.0.1";
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
            // An interface may be listed without an address, so the null test has to come before
            // the family is read.
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET
                || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
                continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if ((ntohl(address->sin_addr.s_addr) >> 24) == 127)
                continue;
            inet_ntop(AF_INET, &address->sin_addr, chosen, sizeof chosen);
            break;
        }
        freeifaddrs(interfaces);
    }
    duk_push_string(context, chosen);
    return 1;
}

// The standard functions that need no system service, in the script language itself.
const char* const kLibrary = R"JS(
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
    host = String(host).toLowerCase(); domain = String(domain).toLowerCase();
    return host.length >= domain.length && host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
    host = String(host).toLowerCase(); hostdom = String(hostdom).toLowerCase();
    return host == hostdom || (host.indexOf('.') < 0 && hostdom.indexOf(host + '.') == 0);
}
function isResolvable(host) { return dnsResolve(host) !== undefined; }
function __ipNumber(text) {
    var parts = String(text).split('.');
    if (parts.length != 4) return null;
    var n = 0;
    for (var i = 0; i < 4; i++) {
        if (!/^\d{1,3}$/.test(parts[i]) || +parts[i] > 255) return null;
        n = n * 256 + (+parts[i]);
    }
    return n;
}
function isInNet(host, pattern, mask) {
    var address = __ipNumber(host);
    if (address === null) {
        var resolved = dnsResolve(host);
        if (resolved === undefined) return false;
        address = __ipNumber(resolved);
    }
    var p = __ipNumber(pattern), m = __ipNumber(mask);
    if (address === null || p === null || m === null) return false;
    for (var bit = 4294967296 / 2; bit >= 1; bit /= 2) {
        var inMask = Math.floor(m / bit) % 2, a = Math.floor(address / bit) % 2,
            b = Math.floor(p / bit) % 2;
        if (inMask && a != b) return false;
    }
    return true;
}
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function shExpMatch(str, shexp) {
    var source = String(shexp).replace(/[.+^${}()|[\]\\]/g, '\\$&')
        .replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + source + '$').test(String(str));
}
var __days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV',
                'DEC'];
function __arguments(list) {
    var a = Array.prototype.slice.call(list), gmt = false;
    if (a.length && String(a[a.length - 1]).toUpperCase() == 'GMT') { gmt = true; a.pop(); }
    return { values: a, gmt: gmt, now: new Date() };
}
function __inRange(low, value, high) {
    return low <= high ? (low <= value && value <= high) : (value >= low || value <= high);
}
function weekdayRange() {
    var a = __arguments(arguments);
    var today = a.gmt ? a.now.getUTCDay() : a.now.getDay();
    var low = __days.indexOf(String(a.values[0]).toUpperCase());
    var high = a.values.length > 1 ? __days.indexOf(String(a.values[1]).toUpperCase()) : low;
    if (low < 0 || high < 0) return false;
    return __inRange(low, today, high);
}
function dateRange() {
    var a = __arguments(arguments), v = a.values;
    if (v.length == 0 || v.length > 6 || (v.length > 1 && v.length % 2)) return false;
    var now = { D: a.gmt ? a.now.getUTCDate() : a.now.getDate(),
                M: (a.gmt ? a.now.getUTCMonth() : a.now.getMonth()) + 1,
                Y: a.gmt ? a.now.getUTCFullYear() : a.now.getFullYear() };
    function read(values) {
        var r = {};
        for (var i = 0; i < values.length; i++) {
            var x = values[i];
            if (typeof x == 'string') {
                var m = __months.indexOf(x.toUpperCase());
                if (m < 0) return null;
                r.M = m + 1;
            } else if (x > 31) r.Y = x; else r.D = x;
        }
        return r;
    }
    var half = v.length == 1 ? 1 : v.length / 2;
    var low = read(v.slice(0, half)), high = read(v.length == 1 ? v : v.slice(half));
    if (!low || !high) return false;
    function key(r) {
        return (low.Y !== undefined ? r.Y : 0) * 10000 + (low.M !== undefined ? r.M : 0) * 100
            + (low.D !== undefined ? r.D : 0);
    }
    if (low.Y === undefined && low.M === undefined && low.D === undefined) return false;
    return __inRange(key(low), key(now), key(high));
}
function timeRange() {
    var a = __arguments(arguments), v = a.values;
    var now = a.gmt ? a.now.getUTCHours() * 3600 + a.now.getUTCMinutes() * 60
                          + a.now.getUTCSeconds()
                    : a.now.getHours() * 3600 + a.now.getMinutes() * 60 + a.now.getSeconds();
    if (v.length == 1) return Math.floor(now / 3600) == v[0];
    var low, high;
    if (v.length == 2) { low = v[0] * 3600; high = v[1] * 3600 - 1; }
    else if (v.length == 4) { low = v[0] * 3600 + v[1] * 60; high = v[2] * 3600 + v[3] * 60 - 1; }
    else if (v.length == 6) {
        low = v[0] * 3600 + v[1] * 60 + v[2]; high = v[3] * 3600 + v[4] * 60 + v[5];
    } else return false;
    return __inRange(low, now, high);
}
)JS";

std::mutex& limitsLock()
{
    // Created on first use, which C++ makes thread-safe, and so independent of the order in which
    // other static objects are built.
    static std::mutex lock;
    return lock;
}

NXProxyAutoConfig::Limits& sharedLimits()
{
    // To be touched only with limitsLock() held; the two accessors at the end copy the value in or
    // out under it.
    static NXProxyAutoConfig::Limits limits;
    return limits;
}

// Runs the code on top of the stack's string under protection; false (and the error text in
// `failure`) when it throws.
bool evalProtected(duk_context* context, const QByteArray& code, QString* failure)
{
    // Covers compiling as well as running, so a syntax error ends up here too. Either way one
    // value is left on the stack, the result or the error, and both paths pop it.
    if (duk_peval_lstring(context, code.constData(), duk_size_t(code.size())) != 0) {
        // The safe conversion copes with an error object whose own conversion to text throws. The
        // text is copied before the pop, which may free it.
        if (failure)
            *failure = QString::fromUtf8(duk_safe_to_string(context, -1));
        duk_pop(context);
        return false;
    }
    duk_pop(context);
    return true;
}

} // namespace

extern "C" int brivanta_duktape_timed_out(void* udata)
{
    // The same pointer evaluate() gives to duk_create_heap(), so each heap is checked against its
    // own deadline.
    auto* budget = static_cast<Budget*>(udata);
    if (!budget)
        return 0;
    // The flag is not cleared again: a script that catches the error is stopped anew at the next
    // check, and evaluate() can see afterwards why it ended.
    if (Clock::now() >= budget->deadline)
        budget->overTime = true;
    return budget->overTime ? 1 : 0;
}

std::optional<QString> NXProxyAutoConfig::evaluate(const QString& script, const QUrl& url,
                                                   const Limits& limits, QString* failure)
{
    // Must outlive the heap, whose allocation functions and time check keep a pointer to it. Each
    // call has its own budget and interpreter, so evaluations share no script variables.
    Budget budget;
    budget.cap = limits.heapBytes;
    // The clock starts before the interpreter is built, so loading the library and the script
    // counts as well as the call. A limit of 0.5 seconds becomes 500 milliseconds in the clock's
    // own ticks.
    budget.deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(limits.seconds));
    duk_context* context
        = duk_create_heap(budgetAlloc, budgetRealloc, budgetFree, &budget, fatalError);
    // Creating the heap already draws on the budget, so a very small cap ends here.
    if (!context) {
        if (failure)
            *failure = QStringLiteral("The script's interpreter could not start");
        return std::nullopt;
    }
    std::optional<QString> answer;
    QString reason;
    // The last argument is the number of parameters; duktape pads or cuts the script's arguments
    // to it. Storing the global takes the function off the stack again.
    duk_push_c_function(context, dnsResolve, 1);
    duk_put_global_string(context, "dnsResolve");
    duk_push_c_function(context, myIpAddress, 0);
    duk_put_global_string(context, "myIpAddress");
    // The library goes first, so the script can use its functions while loading and may replace
    // them with its own. A failure in either skips the rest, with the error text in reason.
    if (evalProtected(context, kLibrary, &reason)
        && evalProtected(context, script.toUtf8(), &reason)) {
        // A missing global still pushes undefined, so there is one value to pop in this branch
        // too.
        if (!duk_get_global_string(context, "FindProxyForURL") || !duk_is_function(context, -1)) {
            reason = QStringLiteral("The script defines no FindProxyForURL function");
        } else {
            duk_push_string(context, url.toString(QUrl::FullyEncoded).toUtf8().constData());
            duk_push_string(context, url.host().toUtf8().constData());
            // The call replaces the function and its two arguments with a single result or error,
            // which the pop below removes.
            if (duk_pcall(context, 2) != 0)
                reason = QString::fromUtf8(duk_safe_to_string(context, -1));
            else if (!duk_is_string(context, -1))
                reason = QStringLiteral("FindProxyForURL answered no string");
            else
                answer = QString::fromUtf8(duk_get_string(context, -1));
        }
        duk_pop(context);
    }
    // The answer and the reason are copies by now; strings obtained from the interpreter end with
    // its heap.
    duk_destroy_heap(context);
    // Running over time outweighs a string that came back all the same. Memory is blamed only
    // without an answer, since a refused allocation may have succeeded after a garbage collection.
    if (budget.overTime) {
        answer.reset();
        reason = QStringLiteral("The script ran past its time limit");
    } else if (budget.overHeap && !answer) {
        reason = QStringLiteral("The script used more memory than it may");
    }
    // Written on success too: reason is still empty then, so no text from an earlier call remains.
    if (failure)
        *failure = reason;
    return answer;
}

NXProxyAutoConfig::Limits NXProxyAutoConfig::defaultLimits()
{
    // Returns a copy made under the lock. evaluate() does not consult these limits itself; a
    // caller that wants them has to pass them.
    std::lock_guard guard(limitsLock());
    return sharedLimits();
}

void NXProxyAutoConfig::setDefaultLimitsForTesting(const Limits& limits)
{
    std::lock_guard guard(limitsLock());
    sharedLimits() = limits;
}
