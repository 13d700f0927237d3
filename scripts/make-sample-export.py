#!/usr/bin/env python3
"""Builds examples/sample-export.zip from the readable examples/sample-conversations.json.

Each conversation becomes an object of "conversations.json" as a chat export holds it: a
mapping of nodes (a root node without a message, then one node per message, linked by parent
and children) and the id of the message that is shown. The archive's bytes depend only on the
JSON source, so running the script again gives the same file.

Usage: scripts/make-sample-export.py [SOURCE.json [TARGET.zip]]
"""

import datetime
import json
import pathlib
import sys
import uuid
import zipfile

HERE = pathlib.Path(__file__).resolve().parent.parent
SOURCE = HERE / "examples" / "sample-conversations.json"
TARGET = HERE / "examples" / "sample-export.zip"
# A fixed time for the archive entry, so that the archive does not change between runs.
ENTRY_TIME = (2025, 1, 4, 12, 0, 0)


def epoch(iso):
    return datetime.datetime.fromisoformat(iso.replace("Z", "+00:00")).timestamp()


def content_of(spec):
    if "parts" in spec:
        return {"content_type": "multimodal_text", "parts": spec["parts"]}
    content_type = spec.get("content_type", "text")
    if content_type in ("code", "execution_output"):
        content = {"content_type": content_type, "text": spec["text"]}
        if content_type == "code":
            content["language"] = "unknown"
        return content
    return {"content_type": content_type, "parts": [spec["text"]]}


def build_conversation(spec):
    conversation_id = spec["id"]
    created = epoch(spec["created"])
    updated = epoch(spec["updated"])
    root_id = str(uuid.uuid5(uuid.NAMESPACE_URL, f"{conversation_id}/root"))
    mapping = {root_id: {"id": root_id, "message": None, "parent": None, "children": []}}
    previous = root_id
    for index, message in enumerate(spec["messages"]):
        # Ids like the service's own, the same on every run.
        node_id = message.get("id") or str(uuid.uuid5(uuid.NAMESPACE_URL, f"{conversation_id}/{index}"))
        parent = message.get("parent", previous)
        author = {"role": message["role"], "name": message.get("name"), "metadata": {}}
        metadata = {}
        if message.get("hidden"):
            metadata["is_visually_hidden_from_conversation"] = True
        mapping[node_id] = {
            "id": node_id,
            "message": {
                "id": node_id,
                "author": author,
                "create_time": None if message["role"] == "system" else created + 10 * index,
                "update_time": None,
                "content": content_of(message),
                "status": "finished_successfully",
                "end_turn": message["role"] == "assistant" or None,
                "weight": 1.0,
                "metadata": metadata,
                "recipient": message.get("recipient", "all"),
                "channel": None,
            },
            "parent": parent,
            "children": [],
        }
        mapping[parent]["children"].append(node_id)
        previous = node_id
    return {
        "title": spec["title"],
        "create_time": created,
        "update_time": updated,
        "mapping": mapping,
        "moderation_results": [],
        "current_node": spec.get("current", previous),
        "plugin_ids": None,
        "conversation_id": conversation_id,
        "conversation_template_id": None,
        "gizmo_id": None,
        "is_archived": bool(spec.get("archived", False)),
        "safe_urls": [],
        "default_model_slug": "gpt-4o",
        "id": conversation_id,
    }


def main(argv):
    source = pathlib.Path(argv[1]) if len(argv) > 1 else SOURCE
    target = pathlib.Path(argv[2]) if len(argv) > 2 else TARGET
    spec = json.loads(source.read_text(encoding="utf-8"))
    conversations = [build_conversation(c) for c in spec["conversations"]]
    text = json.dumps(conversations, ensure_ascii=False, indent=1) + "\n"
    entry = zipfile.ZipInfo("conversations.json", date_time=ENTRY_TIME)
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry.external_attr = 0o644 << 16
    with zipfile.ZipFile(target, "w") as archive:
        archive.writestr(entry, text.encode("utf-8"))
    print(f"{target}: {len(conversations)} conversations")


if __name__ == "__main__":
    main(sys.argv)
