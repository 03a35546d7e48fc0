-- The console client's work: list metrics, export them as CSV, capture frames or traces,
-- or run a user script with optional triggers. Options arrive in the global table argv.

local FRAME_NUMBER_URI = "metric.dx.frame_number"
local NEXT_PASS = 1e-6  -- a sleep that ends at the next step of the async module
local requestedFrame = 0
local frameNumberReceived = false
local captureAction = nil
local captureDone = false
local lastTriggeredFrame = 0
local lastSeenFrame = 0
local firstRun = true

captureActionsAvailabitity = {}

-- Runs fn; raises errorText when it takes longer than the given seconds.
local function runWithDeadline(errorText, seconds, fn)
    local watchdog = async.thread(function()
        async.sleep(seconds)
        error(errorText)
    end)
    local ok, err = pcall(fn)
    async.stop(watchdog)
    if not ok then error(err, 0) end
end

function trace_message_handler(msg)
    print(msg)
    async.sleep(10)
    quit()
end

local function trackAvailability(name)
    actions[name].on_enable = function() captureActionsAvailabitity[name] = true end
    actions[name].on_disable = function() captureActionsAvailabitity[name] = false end
end

trackAvailability("capture_frame")

if argv.capture_frame then
    actions["capture_frame"].on_enable = function() captureActionsAvailabitity["capture_frame"] = true end
    actions["capture_frame"].on_start = function() print("Capture frame started...") end
end

if argv.capture_trace then
    actions["capture_trace"].on_enable = function() captureActionsAvailabitity["capture_trace"] = true end
    actions["capture_trace"].on_start = function() print("Capture trace started...") end
end

if argv.capture_frame or argv.capture_trace then
    android.set_install_options("CCC", "Capture", "Pause", "Overrides", "Trace", "QELT")
    -- Without a frame number (or with one that is not a number) the capture takes the first.
    requestedFrame = tonumber(argv.frame) or 0

    function on_metric(uri, metric)
        if uri ~= FRAME_NUMBER_URI then
            error("unexpected metric " .. tostring(uri))
        end
        frameNumberReceived = true
        if captureDone or metric.value < requestedFrame then return end
        if captureActionsAvailabitity[captureAction] then
            captureDone = true
            actions[captureAction].run()
        else
            error("Capture is not available on frame #" .. tostring(requestedFrame), 0)
        end
    end

    function on_selectapp(id, name)
        subscribe({ FRAME_NUMBER_URI })
        runWithDeadline("could not receive Frame Number in " .. 30 .. " sec.", 30, function()
            while not frameNumberReceived do async.sleep(0.1) end
        end)
    end
end

-- The path that follows the first line of a capture message, if any.
local function capturedPath(msg)
    local newline = string.find(msg, "\n", 1, true)
    if not newline then return nil end
    local path = string.sub(msg, newline + 1)
    if path == "" then return nil end
    return path
end

-- Reports the captured file and waits for the capture to finish; false when msg names no file.
local function awaitCapturedFile(msg)
    local path = capturedPath(msg)
    if not path then return false end
    local file, openError = io.open(path, "r")
    if not file then error(openError, 0) end
    file:close()
    print("Captured file name: " .. path)
    runWithDeadline("Capture frame doesn't complete in 30 seconds\n", 30, function()
        actions["capture_frame"].wait({ available = true, active = false })
    end)
    return true
end

if argv.capture_frame and argv.capture_trace then
    captureAction = "capture_frame"
    function on_message(msg)
        awaitCapturedFile(msg)
        if captureActionsAvailabitity["capture_trace"] then
            actions["capture_trace"].run()
            on_message = trace_message_handler
        else
            error("Trace capture is not available on frame #" .. tostring(requestedFrame), 0)
        end
    end
elseif argv.capture_frame then
    captureAction = "capture_frame"
    function on_message(msg)
        if awaitCapturedFile(msg) then quit() end
    end
elseif argv.capture_trace then
    captureAction = "capture_trace"
    on_message = trace_message_handler
elseif argv.script then
    local chunk, loadError = loadfile(argv.script)
    if not chunk then error(loadError, 0) end
    chunk(...)

    if argv.triggers then
        function on_metriclist(list)
            if #list == 0 then return end
            local uris = {}
            for _, m in ipairs(list) do
                if m.public then
                    print(m.uri)
                    uris[#uris + 1] = m.uri
                end
            end
            subscribe(uris)
        end

        function on_metric(uri, metric)
            if uri == FRAME_NUMBER_URI then lastSeenFrame = metric.value end
            curDesc = triggerDescs[uri]
            if not curDesc then return end
            if curDesc.cmpFunc(metric.value, curDesc.value)
                and lastSeenFrame > lastTriggeredFrame + curDesc.retriggerDelayFrames then
                print("Triggered on " .. uri .. " with value = " .. metric.value
                      .. " against trigger = " .. curDesc.value)
                curDesc.actionFunc()
                lastTriggeredFrame = lastSeenFrame
            end
        end
    end
else
    if argv.verbose then print("Export " .. argv.csv) end

    local function isRequested(uri)
        for _, m in ipairs(argv.metrics or {}) do
            if m == uri then return true end
        end
        return false
    end

    local function printMetricTable(list)
        print("Available metrics:")
        for i, m in ipairs(list) do
            local name = '"' .. m.name .. '"'
            if isRequested(m.uri) then name = name .. " *exporting*" end
            print("   ", i, m.uri, name)
        end
        quit()
    end

    local function requestedUris(list)
        local uris = {}
        for _, entry in ipairs(argv.metrics) do
            if string.find(entry, "*", 1, true) then
                pattern = string.gsub(entry, "%*", "(.*)")
                for _, m in ipairs(list) do
                    if metric_matches(m.uri, entry) then uris[#uris + 1] = m.uri end
                end
            else
                uris[#uris + 1] = entry
            end
        end
        return uris
    end

    function on_metriclist(list)
        if #list == 0 then return end
        if argv.metriclist then return printMetricTable(list) end

        local continuous = argv.metrics == nil or #argv.metrics == 0
        local uris
        if not continuous then
            uris = requestedUris(list)
        else
            uris = {}
            for _, m in ipairs(list) do
                if m.public then uris[#uris + 1] = m.uri end
            end
            if export_started then
                csv_export()
                export_started = false
                if argv.verbose then
                    print("<-----------------------Export stopped----------------------->")
                end
            end
        end
        subscribe(uris)

        -- The server chooses its metric set only after announcing the list, and an export's
        -- columns are the subscribed metrics of the set in use when it starts: it starts at the
        -- end of this pass of the main loop, once the set is chosen.
        async.thread(function()
            async.sleep(NEXT_PASS)
            if export_started then return end
            export_started = true
            csv_export(argv.csv, { append = continuous and not firstRun, configured = true,
                                   sampled = argv.forcesampling })
            firstRun = false
            if argv.verbose then
                print("<-----------------------Export started----------------------->")
                print("Subscribed metrics:")
                for _, uri in ipairs(uris) do print(uri) end
            end
        end)
    end

    if argv.verbose then
        function on_overrides(list, current)
            print("State overrides:")
            for i, name in ipairs(list) do
                if name == current then name = name .. " -> Selected" end
                print("   ", i, name)
            end
        end

        function on_sysinfo(list)
            print("System information:")
            for key, value in pairs(list) do print("   ", key, ":", value) end
        end
    end
end
