// NXHTTPProgressDelegate: a receiver of a request's upload or download progress, on the main
// thread: byte amounts, growth of the expected total, and a fraction for a progress bar.
#pragma once

#include <cstdint>

class NXHTTPRequest;

class NXHTTPProgressDelegate {
public:
    virtual ~NXHTTPProgressDelegate() = default;

    // Amounts are negative when progress is taken back (before a retry).
    virtual void requestDidReceiveBytes(NXHTTPRequest& /*request*/, int64_t /*amount*/) {}
    virtual void requestDidSendBytes(NXHTTPRequest& /*request*/, int64_t /*amount*/) {}
    virtual void requestIncrementDownloadSizeBy(NXHTTPRequest& /*request*/, int64_t /*amount*/) {}
    virtual void requestIncrementUploadSizeBy(NXHTTPRequest& /*request*/, int64_t /*amount*/) {}

    // A progress bar answers true and takes setMaxValue() and setDoubleValue().
    virtual bool showsProgressBar() const { return false; }
    virtual void setMaxValue(double /*value*/) {}
    virtual void setDoubleValue(double /*value*/) {}
};
