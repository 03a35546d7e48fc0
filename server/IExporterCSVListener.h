#pragma once
#include <cstdint>

// The CSV exporter's state; scripts see the words "unavailable" ... "active".
enum ExporterState : int32_t {
    EXPORTER_UNAVAILABLE = 0,  // no metric is known
    EXPORTER_PENDING = 1,      // metrics known, but no application or no accepted subscription
    EXPORTER_AVAILABLE = 2,    // an export can be started
    EXPORTER_STARTING = 3,     // the file is open; waiting for the first application time or batch
    EXPORTER_ACTIVE = 4,       // rows and region lines are written
};

// Observer of the exporter's state; it reads the new state with ExporterCSV::GetState.
class IExporterCSVListener {
public:
    virtual void OnExporterStateChanged() = 0;

protected:
    ~IExporterCSVListener() = default;
};
