-- Completion for the desktop program's Lua console.
--
-- The console calls autocomplete(text) with its line up to the cursor and inserts what the
-- function returns at the cursor. The text is read backwards into a path ("cfg.chart",
-- "string") and a tail (the name being typed). The tail is completed from the keys of the value
-- the path leads to, and from the Lua keywords when there is no path. A single candidate is
-- completed whole, with an ending: "." for something to index further, "()" for a function, a
-- blank otherwise. Several candidates are listed after a "--" line and completed up to their
-- common prefix.
--
-- The program runs this script before it opens the standard libraries: its top level only
-- defines functions, which use the libraries when they are called.

local function keywords()
    return { "and", "break", "else", "elseif", "end", "false", "for", "function", "goto",
             "local", "nil", "not", "repeat", "return", "then", "true", "until", "while" }
end

-- Tables, and values whose metatable lets pairs walk them (the settings tree).
local function iterable(value)
    if type(value) == "table" then return true end
    local meta = getmetatable(value)
    return type(meta) == "table" and meta.__pairs ~= nil
end

local function starts_with(text, prefix)
    return text:sub(1, #prefix) == prefix
end

-- The path items, first to last, and the tail of the text before the cursor. Blanks may stand
-- around a "." or ":"; anything else ends the path.
local function split(text)
    local pos = #text
    local function name()
        local stop = pos
        while pos > 0 and text:find("^[%w_]", pos) do pos = pos - 1 end
        return text:sub(pos + 1, stop)
    end
    local function blanks()
        while pos > 0 and text:find("^%s", pos) do pos = pos - 1 end
    end

    local tail = name()
    local items = {}
    while pos > 0 do
        blanks()
        local c = text:sub(pos, pos)
        if c ~= "." and c ~= ":" then break end
        pos = pos - 1
        blanks()
        local item = name()
        if item == "" then break end
        table.insert(items, 1, item)
    end
    return items, tail
end

local function index(value, key)
    return value[key]
end

local function common_prefix(names)
    local prefix = names[1]
    for i = 2, #names do
        local other, n = names[i], 0
        while n < #prefix and prefix:byte(n + 1) == other:byte(n + 1) do n = n + 1 end
        prefix = prefix:sub(1, n)
    end
    return prefix
end

local function describe(value)
    local kind = type(value)
    if kind == "string" then return ' = "' .. value .. '"' end
    if kind == "number" or kind == "boolean" then return " = " .. tostring(value) end
    if kind == "table" then return " = {}" end
    return ""
end

function autocomplete(text)
    local items, tail = split(text)
    local current, path, expand = _ENV, "", true
    for _, item in ipairs(items) do
        local ok, value = pcall(index, current, item)
        if not ok then
            print("field could not be indexed")
        elseif value == nil then
            if iterable(current) then
                for key in pairs(current) do
                    if type(key) == "string" and starts_with(key, item) then
                        print("?? " .. path .. key)
                    end
                end
            end
            expand = false
        else
            current, path = value, path .. item .. "."
        end
    end
    if not expand or not iterable(current) then return end

    local names, values, keyword = {}, {}, {}
    for key, value in pairs(current) do
        if type(key) == "string" and starts_with(key, tail) then
            names[#names + 1] = key
            values[key] = value
        end
    end
    if path == "" then
        for _, word in ipairs(keywords()) do
            if starts_with(word, tail) and values[word] == nil then
                names[#names + 1] = word
                keyword[word] = true
            end
        end
    end
    if #names == 0 then return end

    table.sort(names)
    local completion = common_prefix(names)
    if #names == 1 then
        local value = values[completion]
        if iterable(value) and not keyword[completion] then
            completion = completion .. "."
        elseif type(value) == "function" then
            completion = completion .. "()"
        else
            completion = completion .. " "
        end
    else
        print("--")
        for _, key in ipairs(names) do print("? " .. path .. key .. describe(values[key])) end
    end
    return completion:sub(#tail + 1)
end
