"""Checks the files in deploy/: the manifests are valid YAML and the indexed job names its image,
completions, parallelism, shard option and shared volume; the merge job and the files pod use the
same volume; the container runs the package as a user other than root with the sandbox on.
What keeps a cluster run whole: SIGTERM reaches the program (no shell in between), each index is
retried on its own and evictions do not count, the seccomp profile is one that enforcing
namespaces accept, every pod has resources, the merge waits for the shards' Job, and the Slurm
scripts exec the program.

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
    job_spec = job["spec"]
    check(job_spec.get("completionMode") == "Indexed", "the job is not Indexed")
    completions, parallelism = job_spec.get("completions"), job_spec.get("parallelism")
    check(isinstance(completions, int) and completions > 0, "no completions")
    check(isinstance(parallelism, int) and 0 < parallelism <= (completions or 0), "no parallelism")
    check("ReadWriteMany" in claim["spec"].get("accessModes", []), "the volume is not shared")
    pod = job_spec["template"]["spec"]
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
             for r in job_spec.get("podFailurePolicy", {}).get("rules", []) if "onExitCodes" in r]
    check(all(name == container["name"] for name in names), "the failure policy names another container")
    check_retries(job_spec)
    check_pod_hygiene("vistrel-job.yaml", pod)
    check_signals_reach_the_program("vistrel-job.yaml", container)
    check("--failed-pages-ok" in words, "a shard with failed pages counts as failed")
    return container["image"], out, claim["metadata"]["name"]


def check_pod_hygiene(name, pod):
    """Every pod: no Unconfined seccomp, the volume's group set only when it differs, resources."""
    security = pod.get("securityContext", {})
    profile = security.get("seccompProfile", {})
    check(profile.get("type") in ("RuntimeDefault", "Localhost"),
          f"{name}: seccompProfile is {profile.get('type')}, refused by enforcing namespaces")
    check(security.get("fsGroupChangePolicy") == "OnRootMismatch",
          f"{name}: no fsGroupChangePolicy: OnRootMismatch")
    for container in pod.get("containers", []) + pod.get("initContainers", []):
        resources = container.get("resources", {})
        check(resources.get("requests") and resources.get("limits", {}).get("memory"),
              f"{name}: container {container['name']} has no resources")


def check_signals_reach_the_program(name, container):
    command = container.get("command", [])
    check(not command or pathlib.PurePath(command[0]).name not in ("sh", "bash", "dash"),
          f"{name}: a shell stands between SIGTERM and the program")


def check_retries(job_spec):
    check(isinstance(job_spec.get("backoffLimitPerIndex"), int), "no backoffLimitPerIndex")
    rules = job_spec.get("podFailurePolicy", {}).get("rules", [])
    check(any(r.get("action") == "Ignore"
              and {"type": "DisruptionTarget"} in r.get("onPodConditions", []) for r in rules),
          "evictions (DisruptionTarget) count against the retries")
    full_disk = [r for r in rules if 3 in r.get("onExitCodes", {}).get("values", [])]
    check(all(r["action"] != "FailJob" for r in full_disk), "one full disk (3) fails the whole job")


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
    check_pod_hygiene("merge-job.yaml", pod)
    waits = [c for c in pod.get("initContainers", [])
             if "wait" in c.get("args", []) and "job/vistrel-thumbnails" in c.get("args", [])]
    check(waits, "the merge job does not wait for the shards' Job to complete")


def check_slurm_scripts(folder):
    for script in sorted((folder / "slurm").glob("*.sbatch")):
        text = script.read_text(encoding="utf-8")
        check(re.search(r"^exec vistrel-batch\b", text, re.M),
              f"{script.name}: vistrel-batch is not exec'd, so SIGTERM stops the shell instead")


def check_dockerfile(text):
    check(re.search(r"^FROM debian:(12|bookworm)\b", text, re.M), "the image is not Debian 12")
    check(re.search(r"apt-get install .*vistrel_\*\.deb", text), "the package is not installed")
    users = re.findall(r"^USER\s+(\S+)", text, re.M)
    check(users and users[-1].split(":")[0] not in ("root", "0"), "the container runs as root")
    check(re.search(r'^ENTRYPOINT \["tini", "--", "vistrel-batch"\]', text, re.M),
          "the entry point does not hand signals on to vistrel-batch")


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
            check_pod_hygiene("shared-volume.yaml", files_pod["spec"])
    check_slurm_scripts(folder)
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
