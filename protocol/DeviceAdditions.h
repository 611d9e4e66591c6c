#pragma once
// The device's addresses as the request envelope reports them: the public address learned from an echo
// page (the local address until then) and the local IPv4 address of the Wi-Fi interfaces.
#include <string>

class DeviceAdditions {
public:
    // The held address; starts a lookup of the echo page while no public address has been learned, and
    // holds the local address until one has.
    static std::string ipWWWAdress();
    // One lookup of the echo page (blocking; runs on a background thread).
    static void setIPWWWAdress();
    // Stores a looked-up address unless one was learned already.
    static void setIPValue(const std::string& address);
    // The IPv4 address of the last "en0" or "en1" interface, or "error".
    static std::string getIPAddress();
};
