// NXHTTPRequestDelegate: what a request tells its delegate and its queue about its run, on the main
// thread. Every call has an empty default; the two whose mere presence changes the run say so
// through the responds... answers.
#pragma once

#include "httpclient/NXHTTPHeaders.h"

#include <QByteArray>
#include <QUrl>

class NXHTTPRequest;

class NXHTTPRequestDelegate {
public:
    virtual ~NXHTTPRequestDelegate() = default;

    virtual void requestStarted(NXHTTPRequest& /*request*/) {}
    virtual void requestDidReceiveResponseHeaders(NXHTTPRequest& /*request*/,
                                                  const NXHTTPHeaders& /*headers*/)
    {
    }
    // Asked only when respondsToWillRedirect() answers true; the redirect then waits for the
    // request's redirectToURL().
    virtual void requestWillRedirectToURL(NXHTTPRequest& /*request*/, const QUrl& /*url*/) {}
    virtual void requestRedirected(NXHTTPRequest& /*request*/) {}
    virtual void requestFinished(NXHTTPRequest& /*request*/) {}
    virtual void requestFailed(NXHTTPRequest& /*request*/) {}
    // Asked only when respondsToDidReceiveData() answers true; the request then keeps no body.
    virtual void requestDidReceiveData(NXHTTPRequest& /*request*/, const QByteArray& /*data*/) {}

    // Asked only when the matching responds... answers true: the request then waits for its
    // retryUsingSuppliedCredentials() or cancelAuthentication().
    virtual void authenticationNeededForRequest(NXHTTPRequest& /*request*/) {}
    virtual void proxyAuthenticationNeededForRequest(NXHTTPRequest& /*request*/) {}

    virtual bool respondsToWillRedirect() const { return false; }
    virtual bool respondsToDidReceiveData() const { return false; }
    virtual bool respondsToAuthenticationNeeded() const { return false; }
    virtual bool respondsToProxyAuthenticationNeeded() const { return false; }
};
