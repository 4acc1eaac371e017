"""Builds the wheel of the results module with the standard library alone
(the build backend that python/pyproject.toml names): one module, its
metadata and its record, zipped. Editable installs get a .pth file that
puts python/ on the path."""
import base64
import hashlib
import os
import re
import zipfile

NAME = "gradpack_results"
SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), NAME + ".py")
TAG = "py3-none-any"


def _version():
    with open(SOURCE, encoding="utf-8") as module:
        found = re.search(r'^__version__ = "([^"]+)"', module.read(), re.MULTILINE)
    if not found:
        raise RuntimeError("%s states no __version__" % SOURCE)
    return found.group(1)


def _metadata(version):
    return ("Metadata-Version: 2.1\n"
            "Name: %s\n"
            "Version: %s\n"
            "Summary: Reads gradpack results files back, and checks a run's counts against its inputs\n"
            "Requires-Python: >=3.8\n"
            "Provides-Extra: arrays\n"
            "Requires-Dist: numpy; extra == \"arrays\"\n" % (NAME, version))


def _wheel_text():
    return "Wheel-Version: 1.0\nGenerator: results_wheel\nRoot-Is-Purelib: true\nTag: %s\n" % TAG


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (name, digest, len(data))


def _write_wheel(wheel_directory, files):
    version = _version()
    info = "%s-%s.dist-info" % (NAME, version)
    files = dict(files)
    files[info + "/METADATA"] = _metadata(version).encode()
    files[info + "/WHEEL"] = _wheel_text().encode()
    record = "".join(_record_line(name, data) for name, data in files.items()) + info + "/RECORD,,\n"
    files[info + "/RECORD"] = record.encode()
    wheel_name = "%s-%s-%s.whl" % (NAME, version, TAG)
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files.items():
            wheel.writestr(zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0)), data,
                           compress_type=zipfile.ZIP_DEFLATED)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with open(SOURCE, "rb") as module:
        return _write_wheel(wheel_directory, {NAME + ".py": module.read()})


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    folder = os.path.dirname(SOURCE) + "\n"
    return _write_wheel(wheel_directory, {NAME + ".pth": folder.encode()})
