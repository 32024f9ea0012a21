#!/usr/bin/env python3
"""Reads a message with Python's email parser, as a strict MIME reader would.

Usage: mime_parts.py MESSAGE FOLDER

Writes each leaf part's decoded bytes to FOLDER/part-N and prints one line
per part: "attachment<TAB>filename<TAB>content-type<TAB>path" or
"text<TAB>content-type<TAB>path", then "defects<TAB>count" for the message
and every part together, and "multipart<TAB>0 or 1" for the top level.
"""
import email
import email.policy
import os
import sys


def main():
    message_path, folder = sys.argv[1], sys.argv[2]
    with open(message_path, "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    defects = len(message.defects)
    lines = ["multipart\t%d" % (1 if message.is_multipart() else 0)]
    index = 0
    for part in message.walk():
        defects += len(part.defects) if part is not message else 0
        if part.is_multipart():
            continue
        path = os.path.join(folder, "part-%d" % index)
        index += 1
        with open(path, "wb") as out:
            out.write(part.get_payload(decode=True) or b"")
        if part.is_attachment():
            lines.append("attachment\t%s\t%s\t%s" % (part.get_filename(), part.get_content_type(), path))
        else:
            lines.append("text\t%s\t%s" % (part.get_content_type(), path))
    lines.append("defects\t%d" % defects)
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


main()
