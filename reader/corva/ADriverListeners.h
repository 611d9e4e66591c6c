#pragma once
// The client listeners of the reader-driver interface: a client hands them to the driver for its card
// operations, package loads and common settings. A driver that does not run those operations only keeps them.
namespace corva {

class ADriverListener {
public:
    virtual ~ADriverListener() = default;
};

class ADriverLoadPackageListener {
public:
    virtual ~ADriverLoadPackageListener() = default;
};

class ADriverSetCommonListener {
public:
    virtual ~ADriverSetCommonListener() = default;
};

}  // namespace corva
