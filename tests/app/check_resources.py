"""Reads the manifest and the version record of each exe named on the command
line with pefile, an independent reader of PE images, and checks what they
say. The first argument is the version the build was made with."""
import sys
import xml.etree.ElementTree as ET

import pefile

RT_VERSION, RT_MANIFEST = 16, 24
# Windows 7, 8, 8.1 and 10/11.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def resources(pe):
    """{(type, id): bytes} of every resource in the image."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found[(kind.id, name.id)] = pe.get_data(entry.OffsetToData, entry.Size)
    return found


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(text, fail):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        return fail(f"manifest is not well-formed XML: {error}")
    by_name = {}
    for element in root.iter():
        by_name.setdefault(local(element.tag), []).append(element)

    def one(name):
        elements = by_name.get(name, [])
        if len(elements) != 1:
            fail(f"manifest: {len(elements)} <{name}> elements, want 1")
            return None
        return elements[0]

    level = one("requestedExecutionLevel")
    if level is not None and level.get("level") != "asInvoker":
        fail(f"manifest: execution level {level.get('level')!r}, want 'asInvoker'")
    ids = {e.get("Id", "").lower() for e in by_name.get("supportedOS", [])}
    if ids != SUPPORTED_OS:
        fail(f"manifest: supported OS {sorted(ids)}, want {sorted(SUPPORTED_OS)}")
    for name, want in [
        ("dpiAware", "true/pm"),
        ("dpiAwareness", "PerMonitorV2,PerMonitor"),
        ("activeCodePage", "UTF-8"),
    ]:
        element = one(name)
        if element is not None and (element.text or "").strip() != want:
            fail(f"manifest: <{name}> is {element.text!r}, want {want!r}")
    controls = [
        e
        for e in by_name.get("assemblyIdentity", [])
        if e.get("name") == "Microsoft.Windows.Common-Controls"
    ]
    if len(controls) != 1:
        fail("manifest: no dependency on the common controls")
    else:
        c = controls[0]
        if c.get("version") != "6.0.0.0":
            fail(f"manifest: common controls version {c.get('version')}, want 6.0.0.0")
        if c.get("publicKeyToken") != "6595b64144ccf1df":
            fail("manifest: wrong public key token of the common controls")
    # One manifest serves the 32- and the 64-bit exe.
    for e in by_name.get("assemblyIdentity", []):
        if e.get("processorArchitecture", "*") != "*":
            fail(f"manifest: names the architecture {e.get('processorArchitecture')}")


def check_version(pe, version, fail):
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        return fail("no version record")
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    ms = parts[0] << 16 | parts[1]
    ls = parts[2] << 16 | parts[3]
    if (fixed[0].FileVersionMS, fixed[0].FileVersionLS) != (ms, ls):
        fail("version record: file version is not " + version)
    if (fixed[0].ProductVersionMS, fixed[0].ProductVersionLS) != (ms, ls):
        fail("version record: product version is not " + version)
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    want = {"ProductName": "dllpeek", "FileVersion": version, "ProductVersion": version}
    for key, value in want.items():
        if strings.get(key) != value:
            fail(f"version record: {key} is {strings.get(key)!r}, want {value!r}")
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            fail(f"version record: no {key}")
    print(f"  version record: {strings}")


def main():
    version, exes = sys.argv[1], sys.argv[2:]
    failed = False
    for exe in exes:
        print(exe)

        def fail(message):
            nonlocal failed
            failed = True
            print("  " + message)

        pe = pefile.PE(exe)
        found = resources(pe)
        if (RT_MANIFEST, 1) not in found:
            fail("no application manifest (type 24, id 1)")
        else:
            manifest = found[(RT_MANIFEST, 1)]
            print(f"  manifest: {len(manifest)} bytes")
            check_manifest(manifest, fail)
        if not any(kind == RT_VERSION for kind, _ in found):
            fail("no version resource")
        else:
            check_version(pe, version, fail)
    sys.exit(1 if failed else 0)


main()
