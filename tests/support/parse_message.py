#!/usr/bin/python3
"""Parses one message with Python's email package and prints what a mail reader would see,
as JSON: headers, the addresses of From, To and Cc, body text, and every attachment's name and
bytes (base64)."""
import base64
import json
import sys
from email import policy
from email.parser import BytesParser


def addresses(header):
    if header is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]


def describe(raw):
    message = BytesParser(policy=policy.default).parsebytes(raw)
    body = message.get_body(preferencelist=("plain",))
    attachments = []
    for part in message.iter_attachments():
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
        })
    return {
        "defects": [type(d).__name__ for d in message.defects],
        "from": str(message["From"]),
        "to": str(message["To"] or ""),
        "cc": str(message["Cc"] or ""),
        "from_addresses": addresses(message["From"]),
        "to_addresses": addresses(message["To"]),
        "cc_addresses": addresses(message["Cc"]),
        "subject": str(message["Subject"]),
        "date": str(message["Date"]),
        "multipart": message.is_multipart(),
        "body": body.get_content() if body is not None else None,
        "body_charset": body.get_content_charset() if body is not None else None,
        "attachments": attachments,
    }


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as source:
        print(json.dumps(describe(source.read())))
