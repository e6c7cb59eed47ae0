"""Checks the files in deploy/: the manifests are valid YAML and the indexed job names its image,
completions, parallelism, shard option and shared volume; the merge job and the files pod use the
same volume; the container runs the package as a user other than root with the sandbox on.

Usage: check_deploy.py DEPLOY_DIR
"""
import pathlib
import re
import shlex
import sys

import yaml

errors = []


def check(condition, message):
    if not condition:
        errors.append(message)
    return condition


def documents(path):
    with open(path, encoding="utf-8") as stream:
        return [d for d in yaml.safe_load_all(stream) if d is not None]


def only(docs, kind):
    found = [d for d in docs if d.get("kind") == kind]
    return found[0] if len(found) == 1 else None


def container_words(container):
    return shlex.split(" ".join(container.get("command", []) + container.get("args", [])))


def option_value(words, option):
    return words[words.index(option) + 1] if option in words[:-1] else None


def claims(pod_spec, container):
    """The claim names of the container's mounts, by mount path."""
    by_volume = {v["name"]: v.get("persistentVolumeClaim", {}).get("claimName")
                 for v in pod_spec.get("volumes", [])}
    return {m["mountPath"]: by_volume.get(m["name"]) for m in container.get("volumeMounts", [])}


def check_indexed_job(docs, volume_docs):
    job, claim = only(docs, "Job"), only(volume_docs, "PersistentVolumeClaim")
    if not (check(job, "vistrel-job.yaml: no single Job")
            and check(claim, "shared-volume.yaml: no single PersistentVolumeClaim")):
        return None
    spec = job["spec"]
    check(spec.get("completionMode") == "Indexed", "the job is not Indexed")
    completions, parallelism = spec.get("completions"), spec.get("parallelism")
    check(isinstance(completions, int) and completions > 0, "no completions")
    check(isinstance(parallelism, int) and 0 < parallelism <= (completions or 0), "no parallelism")
    check("ReadWriteMany" in claim["spec"].get("accessModes", []), "the volume is not shared")
    pod = spec["template"]["spec"]
    container = pod["containers"][0]
    check(container.get("image"), "no image")
    words = container_words(container)
    check(f"auto/{completions}" == option_value(words, "--shard"),
          f"the pods do not take --shard auto/{completions}")
    out = option_value(words, "--out") or ""
    mounts = claims(pod, container)
    shared = [path for path, name in mounts.items() if name == claim["metadata"]["name"]]
    check(shared and any(out.startswith(path) for path in shared),
          f"--out {out} is not on the shared volume")
    names = [r["onExitCodes"]["containerName"]
             for r in spec.get("podFailurePolicy", {}).get("rules", [])]
    check(all(name == container["name"] for name in names), "the failure policy names another container")
    return container["image"], out, claim["metadata"]["name"]


def check_merge_job(docs, image, out, claim_name):
    job = only(docs, "Job")
    if not check(job, "merge-job.yaml: no single Job"):
        return
    pod = job["spec"]["template"]["spec"]
    container = pod["containers"][0]
    check(container.get("image") == image, "the merge job runs another image")
    check(option_value(container_words(container), "--merge-report") == out,
          "the merge job does not read the folder the shards write")
    check(claim_name in claims(pod, container).values(), "the merge job lacks the shared volume")


def check_dockerfile(text):
    check(re.search(r"^FROM debian:(12|bookworm)\b", text, re.M), "the image is not Debian 12")
    check(re.search(r"apt-get install .*vistrel_\*\.deb", text), "the package is not installed")
    users = re.findall(r"^USER\s+(\S+)", text, re.M)
    check(users and users[-1].split(":")[0] not in ("root", "0"), "the container runs as root")


def main(folder):
    folder = pathlib.Path(folder)
    found = check_indexed_job(documents(folder / "vistrel-job.yaml"),
                              documents(folder / "shared-volume.yaml"))
    if found:
        check_merge_job(documents(folder / "merge-job.yaml"), *found)
        files_pod = only(documents(folder / "shared-volume.yaml"), "Pod")
        if check(files_pod, "shared-volume.yaml: no single Pod"):
            check(found[2] in claims(files_pod["spec"], files_pod["spec"]["containers"][0]).values(),
                  "the files pod lacks the shared volume")
    check_dockerfile((folder / "Dockerfile").read_text(encoding="utf-8"))
    for path in sorted(folder.glob("*.yaml")) + [folder / "Dockerfile", folder / "README.md"]:
        text = path.read_text(encoding="utf-8")
        check("QTWEBENGINE_DISABLE_SANDBOX" not in text and "--no-sandbox" not in text,
              f"{path.name} turns the sandbox off")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
