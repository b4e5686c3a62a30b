// Node's readers of Content-Type as the references for ours. Each input line
// is a JSON array of header values. "extract": Node's fetch (undici) takes
// the answer's MIME type from them, and the line out is the type of the blob
// its body becomes: that MIME type serialized, lower-cased, and empty when
// it holds a byte outside U+0020..U+007E or there is none. "parse": the
// first value through util.MIMEType, the line out its serialization as
// ISO-8859-1 bytes in hexadecimal, or "-" when it is no MIME type.
"use strict";
const fs = require("fs");
const { MIMEType } = require("util");

function parsed(value) {
    try {
        return Buffer.from(new MIMEType(value).toString(), "latin1").toString("hex");
    } catch {
        return "-";
    }
}

(async () => {
    const [mode, input, output] = process.argv.slice(2);
    const lines = fs.readFileSync(input, "utf8").split("\n").filter((line) => line !== "");
    const out = [];
    for (const line of lines) {
        const values = JSON.parse(line);
        if (mode === "parse") {
            out.push(parsed(values[0]));
            continue;
        }
        const headers = new Headers();
        for (const value of values) headers.append("Content-Type", value);
        const blob = await new Response("", { headers }).blob();
        out.push(blob.type);
    }
    fs.writeFileSync(output, out.join("\n") + "\n");
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
