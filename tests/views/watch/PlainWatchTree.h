/*
 * Keeps watch rows in an owning tree of nodes behind the handle interface that the evaluation code
 * calls. A handle is a node's address in disguise, and the null handle stands for a hidden root
 * whose children are the top-level rows. Evaluation inserts rows through the interface; tests then
 * open and close them by handle, or look them up by a path of names. A handle stays valid until
 * its node or a node above it is removed.
 */
#pragma once
// A watch tree of plain nodes for the tests of the rows and the mediator: open and closed rows,
// expand buttons, and a scripted answer to the "Too Many Elements" question.

#include "views/watch/core/WatchItems.h"
#include "views/watch/core/WatchList.h"

#include <memory>
#include <string>
#include <vector>

// The C expression of a row below its parent's expression (the row's name: "*", "[n]" or a
// member).
inline std::string ChildExpression(const std::string& parent, const std::string& name)
{
    // The parentheses keep a later suffix bound to the target: "*" below "p" gives "(*p)", and
    // member "x" below that gives "(*p).x", not "*p.x".
    if (name == "*")
        return "(*" + parent + ")";
    if (!name.empty() && name[0] == '[')
        return parent + name;
    return parent + "." + name;
}

class CPlainWatchTree : public IWatchTree {
public:
    struct SNode {
        std::unique_ptr<_CWatchItem> row;
        SNode* parent = nullptr;
        // Held by pointer, so a node keeps its address, and thus its handle, when the vector
        // grows.
        std::vector<std::unique_ptr<SNode>> children;
        bool expanded = false;
        bool hasChildren = false;
    };

    HWatchItem InsertItem(HWatchItem parent, std::unique_ptr<_CWatchItem> row) override
    {
        SNode* owner = Node(parent);
        auto node = std::make_unique<SNode>();
        node->row = std::move(row);
        node->parent = owner;
        owner->children.push_back(std::move(node));
        ++inserted;
        return Handle(owner->children.back().get());
    }
    _CWatchItem* GetItemData(HWatchItem item) override { return item ? Node(item)->row.get() : nullptr; }
    HWatchItem GetParentItem(HWatchItem item) override
    {
        // The root is never handed out: a top-level row reports null as its parent.
        SNode* parent = Node(item)->parent;
        return parent == &root ? nullptr : Handle(parent);
    }
    HWatchItem GetFirstChild(HWatchItem item) override
    {
        SNode* node = Node(item);
        return node->children.empty() ? nullptr : Handle(node->children.front().get());
    }
    HWatchItem GetNextSibling(HWatchItem item) override
    {
        SNode* node = Node(item);
        // Needs a real row: the root has no parent, so a null handle would dereference null here.
        auto& siblings = node->parent->children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == node)
                return Handle(siblings[i + 1].get());
        return nullptr;
    }
    bool IsExpanded(HWatchItem item) override { return Node(item)->expanded; }
    void CollapseAndReset(HWatchItem item) override
    {
        Node(item)->expanded = false;
        // Destroys the whole subtree, so handles to rows below become invalid; hasChildren stays
        // as it was.
        Node(item)->children.clear();
    }
    void SetHasChildren(HWatchItem item, bool hasChildren) override { Node(item)->hasChildren = hasChildren; }
    uint32_t AskFirstIndex() override
    {
        ++asked;
        return answer;
    }

    // What the pane does when the user opens or closes a row.
    void Expand(HWatchItem item)
    {
        // Set before the report, so IsExpanded already answers true while the children are being
        // inserted.
        Node(item)->expanded = true;
        ReportWatchChildren(*this, item);
    }
    void Collapse(HWatchItem item)
    {
        // Unlike CollapseAndReset, the child rows stay; only the array's chosen window is dropped,
        // so the next report asks for an index again.
        Node(item)->expanded = false;
        ForgetArrayWindow(*GetItemData(item));
    }

    // The row at a path of names below the top level ("rec", "bits", "a"), or null.
    HWatchItem Find(const std::vector<std::string>& path)
    {
        SNode* node = &root;
        for (const std::string& name : path) {
            SNode* next = nullptr;
            for (auto& child : node->children)
                if (child->row->name == name) {
                    // With duplicate names the row inserted first wins.
                    next = child.get();
                    break;
                }
            if (!next)
                return nullptr;
            node = next;
        }
        return node == &root ? nullptr : Handle(node);
    }
    _CWatchItem& Row(const std::vector<std::string>& path)
    {
        HWatchItem item = Find(path);
        if (!item)
            throw std::runtime_error("no row " + (path.empty() ? std::string() : path.back()));
        return *GetItemData(item);
    }
    int ChildCount(HWatchItem item) { return static_cast<int>(Node(item)->children.size()); }
    bool HasButton(HWatchItem item) { return Node(item)->hasChildren || !Node(item)->children.empty(); }
    std::vector<HWatchItem> Children(HWatchItem item)
    {
        std::vector<HWatchItem> out;
        for (auto& child : Node(item)->children)
            out.push_back(Handle(child.get()));
        return out;
    }
    void Clear() { root.children.clear(); }

    // Returned as it is, even beyond the array's end.
    uint32_t answer = 0;
    int asked = 0;
    // Counts insertions over the tree's life; removing rows does not lower it.
    int inserted = 0;

private:
    SNode* Node(HWatchItem item) { return item ? reinterpret_cast<SNode*>(item) : &root; }
    static HWatchItem Handle(SNode* node) { return reinterpret_cast<HWatchItem>(node); }

    SNode root;
};
